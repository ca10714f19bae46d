#include "presentation/utils/png_rows.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <png.h>
#include <vector>

namespace vemlok {
namespace {

struct Input {
    const png_byte* data;
    size_t size;
    size_t at;
};

void readInput(png_structp png, png_bytep out, size_t length) {
    auto* input = static_cast<Input*>(png_get_io_ptr(png));
    if (length > input->size - input->at)
        png_error(png, "the PNG ends early");
    std::memcpy(out, input->data + input->at, length);
    input->at += length;
}

void ignoreWarning(png_structp, png_const_charp) {}

// A broken picture is told by the null image, without a line on the error output.
[[noreturn]] void stopReading(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

// libpng's reader and the picture's header, read with every row made RGBA of 8 bits a channel.
class PngReader final {
public:
    explicit PngReader(Input& input) {
        m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &stopReading, &ignoreWarning);
        if (m_png)
            m_info = png_create_info_struct(m_png);
        if (m_info)
            png_set_read_fn(m_png, &input, &readInput);
    }
    ~PngReader() { png_destroy_read_struct(&m_png, &m_info, nullptr); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    // Whether a picture of rows that come one after another was found.
    bool readHeader() {
        if (!m_info || setjmp(png_jmpbuf(m_png)))
            return false;
        png_read_info(m_png, m_info);
        if (png_get_interlace_type(m_png, m_info) != PNG_INTERLACE_NONE)
            return false;
        m_opaque = !(png_get_color_type(m_png, m_info) & PNG_COLOR_MASK_ALPHA) &&
                   !png_get_valid(m_png, m_info, PNG_INFO_tRNS);
        png_set_expand(m_png); // palette, grey of under 8 bits and transparency to full channels
        png_set_scale_16(m_png);
        png_set_gray_to_rgb(m_png);
        png_set_add_alpha(m_png, 0xff, PNG_FILLER_AFTER);
        png_read_update_info(m_png, m_info);
        m_width = png_get_image_width(m_png, m_info);
        m_height = png_get_image_height(m_png, m_info);
        return m_width > 0 && m_height > 0 && png_get_rowbytes(m_png, m_info) == size_t(m_width) * 4;
    }

    png_uint_32 width() const { return m_width; }
    png_uint_32 height() const { return m_height; }
    bool opaque() const { return m_opaque; }

    // Reads every row into `row`, handing each to `take` with its number; whether all were read.
    template <typename Take>
    bool readRows(png_bytep row, Take& take) {
        if (setjmp(png_jmpbuf(m_png)))
            return false;
        for (png_uint_32 y = 0; y < m_height; ++y) {
            png_read_row(m_png, row, nullptr);
            take(y, row);
        }
        return true;
    }

private:
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    png_uint_32 m_width = 0;
    png_uint_32 m_height = 0;
    bool m_opaque = false;
};

// Averages the rows into a smaller image, each output pixel the mean of the source pixels that fall
// on it, weighed by their transparency.
class BoxScaler final {
public:
    BoxScaler(png_uint_32 width, png_uint_32 height, QSize target, bool opaque)
        : m_width(width)
        , m_height(height)
        , m_image(target, opaque ? QImage::Format_RGBX8888 : QImage::Format_RGBA8888_Premultiplied)
        , m_sums(size_t(target.width()) * 5) {
        m_columns.reserve(width);
        for (png_uint_32 x = 0; x < width; ++x)
            m_columns.push_back(int(quint64(x) * quint64(target.width()) / width));
    }

    void operator()(png_uint_32 y, const png_byte* row) {
        const int targetRow = int(quint64(y) * quint64(m_image.height()) / m_height);
        if (targetRow != m_row)
            flush();
        m_row = targetRow;
        for (png_uint_32 x = 0; x < m_width; ++x) {
            const png_byte* pixel = row + size_t(x) * 4;
            quint64* sum = &m_sums[size_t(m_columns[x]) * 5];
            const quint64 alpha = pixel[3];
            sum[0] += pixel[0] * alpha;
            sum[1] += pixel[1] * alpha;
            sum[2] += pixel[2] * alpha;
            sum[3] += alpha;
            sum[4] += 1;
        }
    }

    QImage finish() {
        flush();
        return std::move(m_image);
    }

private:
    void flush() {
        if (m_row < 0)
            return;
        uchar* out = m_image.scanLine(m_row);
        for (int x = 0; x < m_image.width(); ++x) {
            quint64* sum = &m_sums[size_t(x) * 5];
            const quint64 count = std::max<quint64>(sum[4], 1);
            // Premultiplied: each colour is its alpha-weighed sum over the pixels' count.
            for (int channel = 0; channel < 3; ++channel)
                out[x * 4 + channel] = uchar((sum[channel] / 255 + count / 2) / count);
            out[x * 4 + 3] = uchar((sum[3] + count / 2) / count);
            std::fill(sum, sum + 5, 0);
        }
        m_row = -1;
    }

    png_uint_32 m_width;
    png_uint_32 m_height;
    QImage m_image;
    std::vector<int> m_columns;
    std::vector<quint64> m_sums; // red, green and blue times alpha, alpha and count per column
    int m_row = -1;
};

QSize withinLongestSide(png_uint_32 width, png_uint_32 height, int longestSide) {
    const bool landscape = width >= height;
    const png_uint_32 longSide = landscape ? width : height;
    if (longSide <= png_uint_32(longestSide))
        return QSize(int(width), int(height));
    const png_uint_32 shortSide = landscape ? height : width;
    const int scaledShort = std::max(1, int((quint64(shortSide) * longestSide + longSide / 2) / longSide));
    return landscape ? QSize(longestSide, scaledShort) : QSize(scaledShort, longestSide);
}

} // namespace

QImage decodePngScaledDown(const QByteArray& bytes, int longestSide) {
    if (longestSide <= 0 || bytes.size() < 8 ||
        png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.constData()), 0, 8) != 0)
        return {};
    Input input{reinterpret_cast<const png_byte*>(bytes.constData()), size_t(bytes.size()), 0};
    PngReader reader(input);
    if (!reader.readHeader())
        return {};
    BoxScaler scaler(reader.width(), reader.height(),
                     withinLongestSide(reader.width(), reader.height(), longestSide), reader.opaque());
    std::vector<png_byte> row(size_t(reader.width()) * 4);
    if (!reader.readRows(row.data(), scaler))
        return {};
    return scaler.finish();
}

} // namespace vemlok
