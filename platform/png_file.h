#pragma once
// Whole-file PNG reading and writing for screenshots and reference images.
#include <cstdint>
#include <string>
#include <vector>

namespace velka::platform {

// Writes 0xAARRGGBB pixels as an 8-bit RGB PNG (alpha dropped).
bool WriteRgbPng(const std::string& path, const uint32_t* pixels, int width, int height);
// Writes 0xAARRGGBB pixels as an 8-bit RGBA PNG.
bool WriteRgbaPng(const std::string& path, const uint32_t* pixels, int width, int height);
// Reads an 8-bit RGB or RGBA PNG into 0xAARRGGBB pixels (alpha 0xFF for RGB).
bool ReadPng(const std::string& path, std::vector<uint32_t>& pixels, int& width, int& height);

}  // namespace velka::platform
