#pragma once

#include <cstdint>

// The largest image CAxImage loads. An image with more pixels, or with a side
// longer than a JPEG file can hold, is refused by LoadImage before any pixel
// memory is taken. 400 million pixels take 20000 x 20000 (1.2 GB as RGB).
namespace AxImageLimits {

constexpr std::int64_t kDefaultMaxPixels = 400'000'000;
constexpr int kMaxSide = 65500;

std::int64_t MaxPixels();
// Lowers (or restores) the bound for every engine in the process; meant for
// the fuzz target, which must not spend its memory on giant headers.
void SetMaxPixels(std::int64_t pixels);

} // namespace AxImageLimits
