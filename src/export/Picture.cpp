#include "Picture.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <stdexcept>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace {

// libjpeg reports errors through a callback that must not return; it jumps
// back to the phase that is running.
struct TJpegError {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
};

extern "C" void ExportJpegErrorExit(j_common_ptr info) {
  std::longjmp(reinterpret_cast<TJpegError*>(info->err)->Jump, 1);
}
// Warnings (a truncated file) are not failures: the library fills what is
// missing.
extern "C" void ExportJpegOutputMessage(j_common_ptr) {}

// One decompression in phases, so that C++ objects are made between them:
// no C++ object lives in a frame that a longjmp crosses.
class TDecompression {
 public:
  TDecompression() {
    m_info.err = jpeg_std_error(&m_error.Manager);
    m_error.Manager.error_exit = ExportJpegErrorExit;
    m_error.Manager.output_message = ExportJpegOutputMessage;
  }
  ~TDecompression() {
    if (m_created) jpeg_destroy_decompress(&m_info);
  }
  TDecompression(const TDecompression&) = delete;
  TDecompression& operator=(const TDecompression&) = delete;

  bool ReadHeader(const unsigned char* data, unsigned long size) {
    if (setjmp(m_error.Jump)) return false;
    jpeg_create_decompress(&m_info);
    m_created = true;
    jpeg_mem_src(&m_info, data, size);
    jpeg_read_header(&m_info, TRUE);
    m_info.out_color_space = JCS_RGB;
    // The picture is scaled down again for the video: the fast inverse DCT
    // and plain chroma upsampling lose nothing that shows there.
    m_info.dct_method = JDCT_IFAST;
    m_info.do_fancy_upsampling = FALSE;
    return true;
  }
  jpeg_decompress_struct& Info() { return m_info; }

  bool Start() {
    if (setjmp(m_error.Jump)) return false;
    jpeg_start_decompress(&m_info);
    return m_info.output_components == 3;
  }
  // Rows into `rgb`, which holds output_height rows of output_width pixels.
  bool Decode(std::uint8_t* rgb) {
    if (setjmp(m_error.Jump)) return false;
    const std::size_t stride = std::size_t(m_info.output_width) * 3;
    while (m_info.output_scanline < m_info.output_height) {
      JSAMPROW row = rgb + std::size_t(m_info.output_scanline) * stride;
      jpeg_read_scanlines(&m_info, &row, 1);
    }
    jpeg_finish_decompress(&m_info);
    return true;
  }
  std::string Message() {
    char text[JMSG_LENGTH_MAX] = {};
    (*m_error.Manager.format_message)(reinterpret_cast<j_common_ptr>(&m_info), text);
    return text;
  }

 private:
  jpeg_decompress_struct m_info{};
  TJpegError m_error{};
  bool m_created = false;
};

}  // namespace

TPicture Oriented(const TPicture& picture, int orientation) {
  if (orientation < 2 || orientation > 8) return picture;
  const int w = picture.Width, h = picture.Height;
  // Orientations 5 to 8 store the picture on its side.
  const bool sideways = orientation >= 5;
  TPicture out;
  out.Width = sideways ? h : w;
  out.Height = sideways ? w : h;
  out.Rgb.resize(picture.Rgb.size());
  for (int y = 0; y < out.Height; ++y) {
    for (int x = 0; x < out.Width; ++x) {
      // The stored pixel that lands at (x, y) of the upright picture.
      int sx = x, sy = y;
      switch (orientation) {
        case 2:
          sx = w - 1 - x;
          break;
        case 3:
          sx = w - 1 - x;
          sy = h - 1 - y;
          break;
        case 4:
          sy = h - 1 - y;
          break;
        case 5:
          sx = y;
          sy = x;
          break;
        case 6:
          sx = y;
          sy = h - 1 - x;
          break;
        case 7:
          sx = w - 1 - y;
          sy = h - 1 - x;
          break;
        case 8:
          sx = w - 1 - y;
          sy = x;
          break;
      }
      const std::uint8_t* from = &picture.Rgb[(std::size_t(sy) * w + sx) * 3];
      std::uint8_t* to = &out.Rgb[(std::size_t(y) * out.Width + x) * 3];
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
    }
  }
  return out;
}

TPicture DecodeUpright(std::string_view jpeg, int orientation, int boxWidth, int boxHeight) {
  TDecompression session;
  if (!session.ReadHeader(reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size()))
    throw std::runtime_error(session.Message());
  jpeg_decompress_struct& info = session.Info();
  const bool sideways = orientation >= 5 && orientation <= 8;
  const double storedWidth = sideways ? boxHeight : boxWidth;
  const double storedHeight = sideways ? boxWidth : boxHeight;
  // The smallest scale n/8 whose picture still fills the box where it fits.
  const double fit = std::min(storedWidth / info.image_width, storedHeight / info.image_height);
  unsigned num = 1;
  while (num < 8 && num < fit * 8) ++num;
  info.scale_num = num;
  info.scale_denom = 8;
  if (!session.Start()) throw std::runtime_error(session.Message());
  TPicture picture;
  picture.Width = int(info.output_width);
  picture.Height = int(info.output_height);
  picture.Rgb.resize(std::size_t(picture.Width) * std::size_t(picture.Height) * 3);
  if (!session.Decode(picture.Rgb.data())) throw std::runtime_error(session.Message());
  return orientation >= 2 && orientation <= 8 ? Oriented(picture, orientation) : picture;
}
