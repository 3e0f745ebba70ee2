#include "engine/movie/movie_renderer.h"

#include <cstdlib>

#include "engine/graphics/display.h"
#include "engine/graphics/window_manager.h"
#include "engine/movie/movie_decoder.h"

namespace velka {

using namespace movie_result;

void MovieRenderer::SetTarget(int32_t layer, const Rect& dest) {
  layer_ = layer;
  dest_ = dest;
}

int32_t MovieRenderer::GetRects(Rect& dest, Rect& source) const {
  if (!formatKnown_) return kFail;
  dest = dest_;
  source = source_;
  return kOk;
}

int32_t MovieRenderer::CheckMediaType(const MovieMediaType* type) const {
  if (type == nullptr) return kPointer;
  if (type->formatType != MovieFormatType::kVideoInfo) return kInvalidArg;
  if (type->major != MovieMajorType::kVideo) return kFail;
  if (type->subtype == MovieSubtype::kRgb24) return kOk;
  // 32-bit rows are the 32-bit texel layout; 16-bit textures take 24-bit rows.
  const CDisplay* display = windows_.display();
  if (type->subtype == MovieSubtype::kRgb32 && display != nullptr &&
      display->textureFormat == render::Format::A8R8G8B8)
    return kOk;
  return kFail;
}

int32_t MovieRenderer::SetMediaType(const MovieMediaType* type) {
  if (type == nullptr) return kPointer;
  if (layer_ < 0) return kUnexpected;
  const int32_t w = type->width, h = std::abs(type->height);
  source_ = Rect{0, 0, w, h};
  subtype_ = type->subtype == MovieSubtype::kRgb32 ? MovieSubtype::kRgb32 : MovieSubtype::kRgb24;
  stride_ = subtype_ == MovieSubtype::kRgb32 ? Raw32Stride(w) : Raw24Stride(w);
  // An empty rectangle shows the movie at its own size from its top-left.
  if (dest_.right - dest_.left <= 0) dest_.right = dest_.left + w;
  if (dest_.bottom - dest_.top <= 0) dest_.bottom = dest_.top + h;
  CWindow* win = windows_.GetWindow(layer_);
  if (win == nullptr) return kFail;
  if (int32_t r = win->CreateScaled(dest_, source_); r != 0) return r;
  newFrame_ = false;
  formatKnown_ = true;
  return kOk;
}

int32_t MovieRenderer::DoRenderSample(const MovieSample* sample) {
  if (sample == nullptr) return kPointer;
  if (!formatKnown_ || layer_ < 0) return kUnexpected;
  // A short sample would be read past its end: every row of the frame must be there.
  if (sample->data == nullptr || sample->size < size_t(stride_) * size_t(source_.Height())) return kFail;
  CWindow* win = windows_.GetWindow(layer_);
  if (win == nullptr) return kFail;
  // The layer holds the picture at the video's size (it is stretched over the
  // destination when drawn), so the frame goes to the layer's own origin.
  int r = subtype_ == MovieSubtype::kRgb32 ? win->BlitRaw32(sample->data, stride_, source_, source_)
                                           : win->BlitRaw24(sample->data, stride_, source_, source_);
  if (r < 0) return r;
  if (r == 0) newFrame_ = true;
  return kOk;
}

int32_t MovieRenderer::DoRenderRows(const std::function<void(uint8_t*, int32_t)>& write) {
  if (!formatKnown_ || layer_ < 0 || subtype_ != MovieSubtype::kRgb32) return kUnexpected;
  CWindow* win = windows_.GetWindow(layer_);
  if (win == nullptr) return kFail;
  if (win->WriteRaw32(source_.Width(), source_.Height(), write) == 0) newFrame_ = true;
  return kOk;
}

}  // namespace velka
