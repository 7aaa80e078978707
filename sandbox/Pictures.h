#pragma once
// The pictures the sandbox serves: one small, decodable image per format (16 x 16 pixels, an
// orange square with a blue diagonal band).

#include <string_view>

namespace sandbox {

std::string_view PngPicture();
std::string_view JpegPicture();
std::string_view GifPicture();

// The picture for a path ending in ".png", ".jpg", ".jpeg" or ".gif" (letter case ignored), with
// its content type; both empty for any other path.
struct Picture {
  std::string_view bytes;
  std::string_view contentType;
};
Picture PictureForPath(std::string_view path);

}  // namespace sandbox
