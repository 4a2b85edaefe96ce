#include "platform/imaging.h"

#include "platform/qt/picture_integrity.h"

#include <gif_lib.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

namespace platform {
namespace {

// Qt's own plugin names for the five formats.
const char* qt_format_name(ImageFormat format) {
  switch (format) {
    case ImageFormat::bmp:
      return "bmp";
    case ImageFormat::jpeg:
      return "jpeg";
    case ImageFormat::gif:
      return "gif";
    case ImageFormat::tiff:
      return "tiff";
    case ImageFormat::png:
      return "png";
  }
  return "";
}

bool starts_with(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

// Qt's decoders accept some files cut short; a card whose lower half is grey
// is no picture to send.
bool is_complete(ImageFormat format, std::string_view bytes) {
  switch (format) {
    case ImageFormat::jpeg:
      return jpeg_is_complete(bytes);
    case ImageFormat::bmp:
      return bmp_is_complete(bytes);
    case ImageFormat::gif:
      return gif_is_complete(bytes);
    case ImageFormat::tiff:
    case ImageFormat::png:
      return true;
  }
  return false;
}

bool within_pixel_limit(QSize size) {
  if (!size.isValid() || size.isEmpty()) return false;
  return std::int64_t{size.width()} * size.height() <= MAX_PICTURE_PIXELS;
}

// Qt refuses to decode into more memory than its allocation limit, a second
// guard behind the pixel limit. Its default would refuse an 8K screen capture,
// so the limit is raised to what the pixel limit allows at 8 bytes a pixel
// (16-bit TIFF). It is a process-wide setting: set once, before the first read.
void set_allocation_limit_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    QImageReader::setAllocationLimit(static_cast<int>(MAX_PICTURE_PIXELS * 8 / (1024 * 1024)));
  });
}

QByteArray borrow(std::string_view bytes) {
  return QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// A reader over the bytes where they lie, in their sniffed format. Phones
// store a photo as the sensor saw it and say in the EXIF orientation how to
// turn it; encoding again drops that tag, so the reader turns the picture, or
// recognition would get a card lying on its side.
struct TurnedReader {
  TurnedReader(std::string_view bytes, ImageFormat format)
      : data(borrow(bytes)), device(&data), reader(&device, qt_format_name(format)) {
    opened = device.open(QIODevice::ReadOnly);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(true);
  }
  QByteArray data;
  QBuffer device;
  QImageReader reader;
  bool opened = false;
};

// The declared size is checked before read(): a few kilobytes of PNG can claim
// 50000 x 50000 pixels, and Qt would try to allocate all of them first.
std::optional<QImage> decode_qimage(std::string_view bytes) {
  const auto format = sniff_image_format(bytes);
  if (!format) return std::nullopt;
  if (!is_complete(*format, bytes)) return std::nullopt;
  set_allocation_limit_once();

  TurnedReader turned(bytes, *format);
  QImageReader& reader = turned.reader;
  if (!turned.opened || !within_pixel_limit(reader.size())) return std::nullopt;

  QImage image;
  if (!reader.read(&image) || image.isNull() || !within_pixel_limit(image.size())) {
    return std::nullopt;
  }
  return image;
}

// Transparent pixels would otherwise keep whatever colour they carry (often
// black) in formats without alpha.
QImage flattened(const QImage& image) {
  QImage result(image.size(), QImage::Format_RGB32);
  result.fill(Qt::white);
  QPainter painter(&result);
  painter.drawImage(0, 0, image);
  painter.end();
  return result;
}

struct GifFileCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    EGifCloseFile(gif, &error);
  }
};
using GifFile = std::unique_ptr<GifFileType, GifFileCloser>;

struct ColorMapFreer {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using ColorMap = std::unique_ptr<ColorMapObject, ColorMapFreer>;

int append_to_output(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
  return length;
}

// giflib wants a colour map whose size is a power of two.
ColorMap gif_color_map(const QList<QRgb>& table) {
  const int bits = GifBitSize(static_cast<int>(table.size()));
  ColorMap map(GifMakeMapObject(1 << bits, nullptr));
  if (!map) return map;
  std::memset(map->Colors, 0, sizeof(GifColorType) * static_cast<std::size_t>(map->ColorCount));
  for (qsizetype i = 0; i < table.size(); ++i) {
    map->Colors[i] = GifColorType{static_cast<GifByteType>(qRed(table[i])),
                                  static_cast<GifByteType>(qGreen(table[i])),
                                  static_cast<GifByteType>(qBlue(table[i]))};
  }
  return map;
}

// Qt reads GIF but does not write it: Qt picks the palette of at most 256
// colours, giflib writes the file. Like JPEG, the GIF here has no transparent
// colour. From an opaque format Qt keeps a picture of 256 colours or fewer
// exact; from one with alpha it always dithers.
std::optional<std::string> encode_gif(const QImage& image) {
  const QImage indexed =
      image.convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_Indexed8);
  const QList<QRgb> table = indexed.colorTable();
  if (indexed.isNull() || table.isEmpty() || table.size() > 256) return std::nullopt;
  const ColorMap map = gif_color_map(table);
  if (!map) return std::nullopt;

  std::string output;
  int error = 0;
  GifFile gif(EGifOpen(&output, append_to_output, &error));
  if (!gif) return std::nullopt;
  const int width = indexed.width();
  const int height = indexed.height();
  if (EGifPutScreenDesc(gif.get(), width, height, map->BitsPerPixel, 0, map.get()) != GIF_OK ||
      EGifPutImageDesc(gif.get(), 0, 0, width, height, false, nullptr) != GIF_OK) {
    return std::nullopt;
  }
  for (int y = 0; y < height; ++y) {
    // giflib's signature lacks const; it only reads the line.
    auto* line = const_cast<GifPixelType*>(indexed.constScanLine(y));
    if (EGifPutLine(gif.get(), line, width) != GIF_OK) return std::nullopt;
  }
  // Closing writes the trailer: the bytes are complete only afterwards.
  if (EGifCloseFile(gif.release(), &error) != GIF_OK) return std::nullopt;
  return output;
}

std::optional<std::string> encode_qimage(const QImage& image, const ImageEncoding& encoding) {
  QImage source = encoding.flatten ? flattened(image) : image;
  if (encoding.scale > 0 && encoding.scale < 1) {
    const auto scaled = [&encoding](int side) {
      return std::max(1, static_cast<int>(std::lround(side * encoding.scale)));
    };
    source = source.scaled(scaled(source.width()), scaled(source.height()), Qt::IgnoreAspectRatio,
                           Qt::SmoothTransformation);
  }
  if (encoding.format == ImageFormat::gif) return encode_gif(source);

  QByteArray output;
  QBuffer device(&output);
  if (!device.open(QIODevice::WriteOnly)) return std::nullopt;
  QImageWriter writer(&device, qt_format_name(encoding.format));
  if (encoding.format == ImageFormat::jpeg && encoding.jpeg_quality >= 0) {
    writer.setQuality(encoding.jpeg_quality);
  }
  if (!writer.write(source) || output.isEmpty()) return std::nullopt;
  return std::string(output.constData(), static_cast<std::size_t>(output.size()));
}

}  // namespace

std::optional<ImageFormat> sniff_image_format(std::string_view bytes) {
  if (starts_with(bytes, "\xFF\xD8\xFF")) return ImageFormat::jpeg;
  if (starts_with(bytes, "\x89PNG\r\n\x1A\n")) return ImageFormat::png;
  if (starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a")) return ImageFormat::gif;
  if (starts_with(bytes, "BM")) return ImageFormat::bmp;
  if (starts_with(bytes, std::string_view("II*\0", 4)) ||
      starts_with(bytes, std::string_view("MM\0*", 4))) {
    return ImageFormat::tiff;
  }
  return std::nullopt;
}

std::optional<PictureSize> shown_size(std::string_view bytes) {
  const auto format = sniff_image_format(bytes);
  if (!format) return std::nullopt;
  TurnedReader turned(bytes, *format);
  if (!turned.opened) return std::nullopt;
  const QImageReader& reader = turned.reader;
  QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return std::nullopt;
  // The header gives the size as stored; a quarter turn swaps its sides.
  if (reader.transformation() & QImageIOHandler::TransformationRotate90) size.transpose();
  return PictureSize{size.width(), size.height()};
}

std::optional<Picture> decode_picture(std::string_view bytes) {
  const auto decoded = decode_qimage(bytes);
  if (!decoded) return std::nullopt;
  const QImage image = decoded->convertToFormat(QImage::Format_ARGB32);
  Picture picture;
  picture.width = image.width();
  picture.height = image.height();
  picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
  for (int y = 0; y < picture.height; ++y) {
    const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
    std::memcpy(picture.pixels.data() + static_cast<std::size_t>(y) * picture.width, line,
                sizeof(std::uint32_t) * static_cast<std::size_t>(picture.width));
  }
  return picture;
}

std::optional<std::string> encode_picture(const Picture& picture, const ImageEncoding& encoding) {
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.pixels.size() != static_cast<std::size_t>(picture.width) * picture.height) {
    return std::nullopt;
  }
  // Borrows the pixels: the QImage does not outlive this call.
  const QImage image(reinterpret_cast<const uchar*>(picture.pixels.data()), picture.width,
                     picture.height, static_cast<qsizetype>(picture.width) * 4,
                     QImage::Format_ARGB32);
  return encode_qimage(image, encoding);
}

std::optional<std::string> reencode_picture(std::string_view bytes, const ImageEncoding& encoding) {
  const auto image = decode_qimage(bytes);
  if (!image) return std::nullopt;
  return encode_qimage(*image, encoding);
}

}  // namespace platform
