// The maze model and the party's movement: map loading, position, timed steps
// and turns with their sounds, and the camera computed from them.
#include "engine/dungeon/dungeon.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/files/archive.h"

namespace velka {
namespace {

// The cell one step toward `facing`.
void StepToward(int facing, int& x, int& y) {
  static constexpr int kDx[4] = {0, 1, 0, -1};
  static constexpr int kDy[4] = {-1, 0, 1, 0};
  x += kDx[facing];
  y += kDy[facing];
}

}  // namespace

CDungeon::CDungeon(const ProgramFacts& facts, DungeonLinks links) : facts_(facts), links_(std::move(links)) {
  projection_ = Projection();
  ComputeCamera();  // the overlays' services may not exist yet
}

CDungeon::~CDungeon() = default;

int CDungeon::LoadMap(const std::string& name) {
  // Returns 1 when there is no archive or the member cannot be opened, 2 when the member is
  // shorter than kZmzSize or its data is rejected, and 0 on success.
  if (links_.data == nullptr || !links_.data->OpenMember(name, true)) return 1;
  std::vector<uint8_t> file(kZmzSize);
  // A member that is too short is not read at all; `got` stays 0 and LoadMap reports 2.
  uint32_t got = links_.data->GetSize() < uint32_t(kZmzSize) ? 0 : links_.data->Read(file.data(), kZmzSize);
  links_.data->CloseMember();
  if (got < uint32_t(kZmzSize)) return 2;
  return LoadMapBytes(file);
}

int CDungeon::LoadMapBytes(std::span<const uint8_t> file) {
  if (!ApplyZmz(file, grid_)) return 2;
  dirty_ = true;
  return 0;
}

void CDungeon::SetActive(bool on) {
  if (on == active_) return;
  active_ = on;
  dirty_ = true;
}

void CDungeon::SetPosition(int32_t x, int32_t y, int32_t facing) {
  // Out-of-range coordinates are clamped onto the grid, not rejected.
  x_ = std::clamp<int32_t>(x, 0, kMazeCells - 1);
  y_ = std::clamp<int32_t>(y, 0, kMazeCells - 1);
  // Wraps any facing into 0 to 3, negatives included: -1 becomes 3, and 5 becomes 1.
  facing_ = ((facing % 4) + 4) % 4;
  UpdateCamera();
  dirty_ = true;
}

uint8_t CDungeon::GetCellData(int32_t x, int32_t y) const {
  // Positions outside MazeGrid::IsEntry read as 0.
  return MazeGrid::IsEntry(x, y) ? grid_.At(x, y, kCellData) : 0;
}

uint8_t CDungeon::WallToward(int facing) const {
  int nx = x_, ny = y_;
  StepToward(facing, nx, ny);
  if (!MazeGrid::IsCell(nx, ny)) return 1;  // the edge of the grid is closed
  return grid_.Wall(x_, y_, facing);
}

void CDungeon::ClearVisited(int x, int y) {
  if (facts_.mapReveal && revealEnabled_ && links_.clearVisited) links_.clearVisited(reveal_[10], x, y);
}

void CDungeon::StartMove(int move) {
  // A move is ignored while the maze is inactive, while another move runs, or when its value is
  // outside kStepForward through kTurnRight; the bump values cannot be started here.
  if (!active_ || move_ != kMoveNone || move < kStepForward || move > kTurnRight) return;
  // The pre-check only marks the move as blocked; Update still tests the wall again when the sound
  // time is crossed.
  if (facts_.mazeWallPreCheck) {
    if (move == kStepForward && WallBlocks(WallToward(facing_))) move = kBlockedForward;
    if (move == kStepBackward && WallBlocks(WallToward((facing_ + 2) % 4))) move = kBlockedBackward;
  }
  ClearVisited(x_, y_);
  move_ = move;
  moveTime_ = 0;
}

void CDungeon::Update(uint32_t ms) {
  if (!active_ || move_ == kMoveNone) return;
  uint32_t old = moveTime_;
  moveTime_ += ms;
  bool forward = move_ == kStepForward || move_ == kBlockedForward;
  bool backward = move_ == kStepBackward || move_ == kBlockedBackward;
  int heading = forward ? facing_ : (facing_ + 2) % 4;
  // The sound and wall test run once, in the update that crosses kSoundTime. When one large `ms`
  // also crosses kMoveTime, the move has already turned into a bump, so the switch below leaves
  // the position unchanged.
  if (old < kSoundTime && moveTime_ >= kSoundTime && (forward || backward)) {
    uint8_t w = WallToward(heading);
    if (WallBlocks(w)) {
      if (links_.playEffect) links_.playEffect(facts_.mazeBumpChannel);
      // A step blocked by a wall becomes a bump, which ComputeCamera draws as easing back to the
      // starting cell.
      move_ = forward ? kBumpForward : kBumpBackward;
    } else if (w != 0 && w != 3) {
      if (links_.playEffect) links_.playEffect(0);
    }
  }
  if (moveTime_ >= kMoveTime) {
    switch (move_) {
      case kStepForward:
      case kStepBackward:
      case kBlockedForward:
      case kBlockedBackward: {
        int nx = x_, ny = y_;
        StepToward(heading, nx, ny);
        if (!MazeGrid::IsCell(nx, ny)) break;  // blocked at 166 ms; kept as a guard
        x_ = nx;
        y_ = ny;
        ClearVisited(x_, y_);
        break;
      }
      case kTurnLeft:
        // Adding 3 turns left without a negative result: facing 0 becomes 3.
        facing_ = (facing_ + 3) % 4;
        break;
      case kTurnRight:
        facing_ = (facing_ + 1) % 4;
        break;
      default:
        break;  // a bump ends where it began
    }
    move_ = kMoveNone;
    moveTime_ = 0;
  }
  UpdateCamera();
  dirty_ = true;
}

void CDungeon::UpdateCamera() {
  ComputeCamera();
  UpdateCompass();
  UpdateMapReveal();
  UpdateMarker();
}

void CDungeon::ComputeCamera() {
  // `t` reaches 1 at 500 ms, the point where a step has covered one full cell or a turn a quarter
  // circle.
  float t = float(moveTime_) * 0.002f;
  // Grid y is mirrored into world z: cell (0, 0) has its eye at z 39.5, and cameraY_ maps it back
  // to 0. A step north lowers y by one and raises z by one.
  eye_ = {float(x_) + 0.5f, 0.5f, 39.5f - float(y_)};
  angle_ = float(facing_) * std::numbers::pi_v<float> / 2;
  float offset = 0;  // cells along the facing direction
  switch (move_) {
    case kStepForward:
    case kBlockedForward:
      offset = t;
      break;
    case kStepBackward:
    case kBlockedBackward:
      offset = -t;
      break;
    case kTurnLeft:
      angle_ -= t * std::numbers::pi_v<float> / 2;
      break;
    case kTurnRight:
      angle_ += t * std::numbers::pi_v<float> / 2;
      break;
    case kBumpForward:
      // A bump starts half a cell toward the wall and returns to 0 as `t` reaches 1.
      offset = 0.5f - 0.5f * t;
      break;
    case kBumpBackward:
      offset = -(0.5f - 0.5f * t);
      break;
    default:
      break;
  }
  static constexpr float kDirX[4] = {0, 1, 0, -1};
  // These match StepToward in world space: facing 1 gives angle pi/2, a direction of (1, 0, 0),
  // and x + 1 on the grid.
  static constexpr float kDirZ[4] = {1, 0, -1, 0};
  eye_[0] += kDirX[facing_] * offset;
  eye_[2] += kDirZ[facing_] * offset;
  direction_ = {std::sin(angle_), 0.0f, std::cos(angle_)};
  cameraX_ = int(eye_[0]);
  // Truncating the eye position gives the cell the camera is in during a move, which may already
  // be the next cell.
  cameraY_ = 39 - int(eye_[2]);
  view_ = LookAt(eye_, direction_);
}

}  // namespace velka
