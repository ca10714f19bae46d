#pragma once

#include "core/async/task.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace vemlok {

// The image turned upright as a new PNG when its text lies on its side or upside down; the bytes as
// they are when it is upright, when the text gives no clear answer or when anything fails.
Task<QByteArray> autoOrientDocumentImage(QByteArray bytes);

// The clockwise quarter turns, 0 to 3, that make the text of the image upright: 1 for text that reads
// upward, 2 for upside down, 3 for text that reads downward. Fails on bytes that are not an image.
Task<int> detectUprightQuarterTurns(QByteArray bytes);

// The steps of the analysis, for tests.
namespace document_orientation {

inline constexpr int analysedLongestSide = 1600;
inline constexpr int outputLongestSide = 2200;

// One byte per pixel, 0 black to 255 white, row by row from the top left.
struct GrayImage final {
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
};

// One byte per pixel: 1 ink, 0 background.
struct BinaryImage final {
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;

    std::uint8_t at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

// A connected component by its inclusive bounding box.
struct Blob final {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    int size() const { return width() > height() ? width() : height(); }
};

struct Components final {
    std::vector<Blob> glyphs;
    // Dots, accents and punctuation.
    std::vector<Blob> marks;
};

struct Word final {
    Word(std::vector<Blob> glyphs, int pageMedianHeight);

    std::vector<Blob> glyphs;
    int pageMedianHeight;
    int medianTop;
    int medianBottom;
    int x0;
    int x1;

    int height() const { return medianBottom - medianTop + 1; }
};

struct NeighbourCounts final {
    int horizontal = 0;
    int vertical = 0;
};

struct MarkScore final {
    int counted = 0;
    double score = 0;
};

enum class TextLines { horizontal, vertical, undecided };

int analyzeQuarterTurns(const GrayImage& image);
// Ink where a pixel is more than 18 % darker than the mean of its window and below 200.
BinaryImage binarize(const GrayImage& image);
// Erases runs of ink of at least a twelfth of the width (rows) or height (columns), and 24 pixels.
void removeLongLines(BinaryImage& image);
Components components(const BinaryImage& image);
NeighbourCounts neighbourDirection(const std::vector<Blob>& glyphs);
TextLines textLines(NeighbourCounts counts);
// The quarter turns for the upright score of text running the given way (undecided gives 0).
int quarterTurnsForScore(TextLines lines, double score);
BinaryImage rotateClockwise(const BinaryImage& image);
std::vector<Word> words(const std::vector<Blob>& glyphs);
double baselineScore(const std::vector<Word>& words);
MarkScore markScore(const std::vector<Word>& words, const std::vector<Blob>& marks);
// Positive for upright text, negative for upside-down text.
double uprightScore(const Components& found);

} // namespace document_orientation

} // namespace vemlok
