/*
 * Finds how many clockwise quarter turns bring a scanned page upright, and turns the image by
 * them. The page is made gray, split into ink and paper, freed of ruled lines and cut into
 * connected blobs, which are sorted into letter-like glyphs and small marks. The direction to the
 * nearest glyph tells whether text lines run across or down; the alignment of letter tops and
 * bottoms and the place of dots and accents then tell which end is up. Where the evidence is thin
 * the answer is 0, so a doubtful page stays as it is. Decoding and analysis run off the calling
 * thread.
 */
#include "presentation/utils/document_orientation.h"

#include "core/async/background.h"
#include "presentation/utils/image_bytes.h"

#include <QImage>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <optional>
#include <unordered_map>

namespace vemlok {

namespace document_orientation {
namespace {

// The element at index count / 2 of the sorted values: the upper middle for an even count.
int median(std::vector<int> values) {
    // The values must not be empty; the callers check this first. {3, 9, 5, 7} gives 7.
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int roundHalfAway(double value) {
    return int(std::lround(value));
}

struct Found {
    Blob box;
    int pixels = 0;
};

} // namespace

// Needs at least one glyph. The glyphs are moved into the member first, so the body reads the
// member and not the emptied parameter. The medians make the top and bottom line of the word
// insensitive to a few letters that reach higher or lower.
Word::Word(std::vector<Blob> wordGlyphs, int pageMedianHeight)
    : glyphs(std::move(wordGlyphs))
    , pageMedianHeight(pageMedianHeight) {
    std::vector<int> tops;
    std::vector<int> bottoms;
    x0 = glyphs.front().left;
    x1 = glyphs.front().right;
    for (const Blob& glyph : glyphs) {
        tops.push_back(glyph.top);
        bottoms.push_back(glyph.bottom);
        x0 = std::min(x0, glyph.left);
        x1 = std::max(x1, glyph.right);
    }
    medianTop = median(std::move(tops));
    medianBottom = median(std::move(bottoms));
}

// Marks a pixel as ink when it is clearly darker than the mean of the window around it, so shadows
// and uneven light do not turn paper into ink. A table of running sums gives the mean of any
// window from four look-ups, whatever its size.
BinaryImage binarize(const GrayImage& image) {
    const int w = image.width;
    const int h = image.height;
    const std::size_t stride = std::size_t(w) + 1;
    // One extra row and column of zeros, so that windows touching the top or left edge need no
    // special case. Entry (y + 1, x + 1) holds the sum of all pixels up to and including (x, y).
    std::vector<std::int64_t> sums(stride * (std::size_t(h) + 1), 0);
    for (int y = 0; y < h; ++y) {
        std::int64_t row = 0;
        for (int x = 0; x < w; ++x) {
            row += image.pixels[std::size_t(y) * w + x];
            sums[(y + 1) * stride + x + 1] = sums[y * stride + x + 1] + row;
        }
    }
    // The window reaches 1/30 of the shorter side each way, at least 6 pixels: for 900 pixels that
    // is 30, a window of 61 by 61.
    const int r = std::max(std::min(w, h) / 30, 6);
    BinaryImage binary{std::vector<std::uint8_t>(std::size_t(w) * h, 0), w, h};
    for (int y = 0; y < h; ++y) {
        const int y0 = std::max(y - r, 0);
        const int y1 = std::min(y + r, h - 1);
        for (int x = 0; x < w; ++x) {
            const std::int64_t g = image.pixels[std::size_t(y) * w + x];
            // Light pixels are paper whatever surrounds them, which keeps faint stains on a bright
            // page out.
            if (g >= 200)
                continue;
            const int x0 = std::max(x - r, 0);
            const int x1 = std::min(x + r, w - 1);
            // The window is cut at the image edges, so the area is computed from the cut window
            // and the mean stays right there.
            const std::int64_t area = std::int64_t(x1 - x0 + 1) * (y1 - y0 + 1);
            const std::int64_t sum = sums[(y1 + 1) * stride + x1 + 1] - sums[y0 * stride + x1 + 1] -
                                     sums[(y1 + 1) * stride + x0] + sums[y0 * stride + x0];
            // Ink is darker than 82 % of the mean, written without division to stay in whole
            // numbers: with a mean of 200 a value of 163 is ink and 164 is not.
            if (g * area * 100 < sum * 82)
                binary.pixels[std::size_t(y) * w + x] = 1;
        }
    }
    return binary;
}

// Removes ruled lines and table borders, which would otherwise join letters into large blobs. Runs
// are marked in a separate mask and erased at the end, so a horizontal line does not cut a
// vertical one into pieces too short to be noticed.
void removeLongLines(BinaryImage& image) {
    const int w = image.width;
    const int h = image.height;
    std::vector<std::uint8_t> erase(image.pixels.size(), 0);
    // A run counts as a line from 1/12 of the width, but never below 24 pixels: 1200 pixels give
    // 100. Columns use the height in the same way.
    const int rowRun = std::max(w / 12, 24);
    for (int y = 0; y < h; ++y) {
        int x = 0;
        while (x < w) {
            if (!image.at(x, y)) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < w && image.at(x, y))
                ++x;
            if (x - start >= rowRun)
                std::fill_n(erase.begin() + std::size_t(y) * w + start, x - start, 1);
        }
    }
    const int columnRun = std::max(h / 12, 24);
    for (int x = 0; x < w; ++x) {
        int y = 0;
        while (y < h) {
            if (!image.at(x, y)) {
                ++y;
                continue;
            }
            const int start = y;
            while (y < h && image.at(x, y))
                ++y;
            if (y - start >= columnRun) {
                for (int row = start; row < y; ++row)
                    erase[std::size_t(row) * w + x] = 1;
            }
        }
    }
    for (std::size_t i = 0; i < erase.size(); ++i) {
        if (erase[i])
            image.pixels[i] = 0;
    }
}

// Collects connected ink with a flood fill over all eight neighbours, then sorts the boxes by size
// relative to the typical one. The stack is explicit because recursion over a large blob could
// exhaust the call stack.
Components components(const BinaryImage& image) {
    const int w = image.width;
    const int h = image.height;
    // Blobs longer than 1/15 of the longer side are taken for pictures or stains and dropped: 100
    // pixels on a page of 1500.
    const int maxSide = std::max(w, h) / 15;
    std::vector<std::uint8_t> visited(image.pixels.size(), 0);
    std::vector<Found> kept;
    std::vector<int> stack;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::size_t start = std::size_t(y) * w + x;
            if (!image.pixels[start] || visited[start])
                continue;
            Found found{{x, y, x, y}, 0};
            // Pixels are marked when they are pushed, not when they are popped, so none is stacked
            // or counted twice.
            visited[start] = 1;
            stack.push_back(int(start));
            while (!stack.empty()) {
                const int index = stack.back();
                stack.pop_back();
                const int px = index % w;
                const int py = index / w;
                ++found.pixels;
                found.box.left = std::min(found.box.left, px);
                found.box.right = std::max(found.box.right, px);
                found.box.top = std::min(found.box.top, py);
                found.box.bottom = std::max(found.box.bottom, py);
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = px + dx;
                        const int ny = py + dy;
                        if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= w || ny >= h)
                            continue;
                        const std::size_t next = std::size_t(ny) * w + nx;
                        if (image.pixels[next] && !visited[next]) {
                            visited[next] = 1;
                            stack.push_back(int(next));
                        }
                    }
                }
            }
            const Blob& box = found.box;
            // Drops single pixels, oversized blobs and strips more than six times as long as they
            // are thick.
            if (found.pixels >= 2 && box.width() <= maxSide && box.height() <= maxSide &&
                box.height() * 6 >= box.width() && box.width() * 6 >= box.height())
                kept.push_back(found);
        }
    }

    std::vector<int> sizes;
    for (const Found& found : kept) {
        // Specks of up to 5 pixels have no say in the typical size; on a noisy page they could
        // outnumber the letters.
        if (found.pixels > 5)
            sizes.push_back(found.box.size());
    }
    Components result;
    if (sizes.empty())
        return result;
    const double reference = median(std::move(sizes));
    for (const Found& found : kept) {
        const Blob& box = found.box;
        const int size = box.size();
        // With a typical size of 20, a glyph starts at 9, and a mark is a compact box of size 3 to
        // 8, such as a dot over a letter. A blob of 5 pixels or fewer can be a mark but not a
        // glyph.
        if (found.pixels > 5 && size >= 0.45 * reference)
            result.glyphs.push_back(box);
        else if (size >= 0.12 * reference && size < 0.45 * reference && box.width() <= 2.5 * box.height() &&
                 box.height() <= 2.5 * box.width())
            result.marks.push_back(box);
    }
    return result;
}

// For each glyph, looks up the nearest one of similar size and counts whether it lies beside or
// below and above. Letters stand closer to each other within a line than between lines, so the
// larger count follows the text lines.
NeighbourCounts neighbourDirection(const std::vector<Blob>& glyphs) {
    NeighbourCounts counts;
    if (glyphs.empty())
        return counts;
    std::vector<int> sizes;
    for (const Blob& glyph : glyphs)
        sizes.push_back(glyph.size());
    // Cells are two typical sizes wide, so a near neighbour lies in the glyph's own cell or one of
    // the eight around it, and the search does not have to compare all pairs.
    const int cell = std::max(2 * median(std::move(sizes)), 4);
    auto centreX = [](const Blob& blob) { return (blob.left + blob.right) / 2.0; };
    auto centreY = [](const Blob& blob) { return (blob.top + blob.bottom) / 2.0; };
    // Distinct for the cells of one page as long as there are fewer than 100003 rows. The column
    // and row of -1 asked for at the edges match no stored cell.
    auto key = [](std::int64_t column, std::int64_t row) { return column * 100003 + row; };
    std::unordered_map<std::int64_t, std::vector<int>> grid;
    std::vector<std::pair<int, int>> cells;
    for (int i = 0; i < int(glyphs.size()); ++i) {
        const int column = int(centreX(glyphs[i]) / cell);
        const int row = int(centreY(glyphs[i]) / cell);
        cells.emplace_back(column, row);
        grid[key(column, row)].push_back(i);
    }
    for (int i = 0; i < int(glyphs.size()); ++i) {
        const Blob& glyph = glyphs[i];
        const int s = glyph.size();
        std::optional<int> nearest;
        double nearestDistance = 0;
        for (int dc = -1; dc <= 1; ++dc) {
            for (int dr = -1; dr <= 1; ++dr) {
                const auto found = grid.find(key(cells[i].first + dc, cells[i].second + dr));
                if (found == grid.end())
                    continue;
                for (const int j : found->second) {
                    const int t = glyphs[j].size();
                    // Sizes must be within a factor of two: a glyph of 10 is compared with those
                    // from 5 to 20.
                    if (j == i || !(2 * t >= s && t <= 2 * s))
                        continue;
                    const double dx = centreX(glyphs[j]) - centreX(glyph);
                    const double dy = centreY(glyphs[j]) - centreY(glyph);
                    const double distance = dx * dx + dy * dy;
                    if (!nearest || distance < nearestDistance) {
                        nearest = j;
                        nearestDistance = distance;
                    }
                }
            }
        }
        if (!nearest)
            continue;
        const double dx = std::abs(centreX(glyphs[*nearest]) - centreX(glyph));
        const double dy = std::abs(centreY(glyphs[*nearest]) - centreY(glyph));
        // Slanted neighbours count for neither side: an offset of 12 by 5 is horizontal, 6 by 5 is
        // not counted.
        if (dx > 1.5 * dy)
            ++counts.horizontal;
        else if (dy > 1.5 * dx)
            ++counts.vertical;
    }
    return counts;
}

TextLines textLines(NeighbourCounts counts) {
    // Turning a page that was right is the worse mistake, so vertical needs both a clear lead and
    // 25 votes: 30 against 20 is enough, 24 against 10 leaves it undecided.
    if (counts.vertical > 1.4 * counts.horizontal && counts.vertical >= 25)
        return TextLines::vertical;
    if (counts.horizontal >= 1.4 * counts.vertical)
        return TextLines::horizontal;
    return TextLines::undecided;
}

// For vertical lines the score must come from the page after one clockwise turn: if it reads
// upright then, one turn is right, else three. For horizontal lines it comes from the page as it
// is, and a slightly negative score such as -0.05 still leaves the page alone.
int quarterTurnsForScore(TextLines lines, double score) {
    switch (lines) {
    case TextLines::vertical:
        return score >= 0 ? 1 : 3;
    case TextLines::horizontal:
        return score < -0.08 ? 2 : 0;
    case TextLines::undecided:
        break;
    }
    return 0;
}

BinaryImage rotateClockwise(const BinaryImage& image) {
    const int w = image.width;
    const int h = image.height;
    BinaryImage turned{std::vector<std::uint8_t>(image.pixels.size(), 0), h, w};
    for (int y = 0; y < h; ++y) {
        // Pixel (x, y) moves to column h - 1 - y of row x, in an image whose rows are h long. In
        // an image 3 wide and 2 high the top left pixel lands at index 1, the top right corner.
        for (int x = 0; x < w; ++x)
            turned.pixels[std::size_t(x) * h + (h - 1 - y)] = image.at(x, y);
    }
    return turned;
}

// Links each glyph to its closest neighbour on the right and takes the linked chains as words. The
// links are kept as a union-find forest in which glyphs with the same root belong together.
std::vector<Word> words(const std::vector<Blob>& glyphs) {
    std::vector<Word> result;
    const int count = int(glyphs.size());
    if (count < 3)
        return result;
    std::vector<int> heights;
    for (const Blob& glyph : glyphs)
        heights.push_back(glyph.height());
    const int hm = median(std::move(heights));
    // Limits follow the median height: at 20 pixels, letters may be up to 12 apart or overlap by
    // up to 5.
    const int maxGap = std::max(roundHalfAway(0.6 * hm), 2);
    const int overlap = hm / 4;

    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&glyphs](int a, int b) { return glyphs[a].left < glyphs[b].left; });

    std::vector<int> parent(count);
    std::iota(parent.begin(), parent.end(), 0);
    auto root = [&parent](int i) {
        while (parent[i] != i) {
            // Shortens the path while walking it, so later look-ups stay quick.
            parent[i] = parent[parent[i]];
            i = parent[i];
        }
        return i;
    };

    for (int at = 0; at < count; ++at) {
        const Blob& a = glyphs[order[at]];
        std::optional<int> neighbour;
        int bestGap = maxGap + 1;
        for (int next = at + 1; next < count; ++next) {
            const Blob& b = glyphs[order[next]];
            const int gap = b.left - a.right;
            // The glyphs are sorted by left edge, so the gap only grows from here and the search
            // can end. An overlap that is too large is merely skipped below, since later glyphs
            // start further right.
            if (gap > maxGap)
                break;
            if (gap < -overlap)
                continue;
            const int shared = std::min(a.bottom, b.bottom) - std::max(a.top, b.top) + 1;
            const int smaller = std::min(a.height(), b.height());
            const int larger = std::max(a.height(), b.height());
            // Both must share at least half the height of the smaller one and differ in height by
            // no more than a factor of two, which keeps neighbouring lines and headings apart.
            if (shared * 2 >= smaller && larger <= 2 * smaller && gap < bestGap) {
                neighbour = order[next];
                bestGap = gap;
            }
        }
        // Joins the roots and not the glyphs themselves; otherwise a glyph already linked would be
        // torn from its chain.
        if (neighbour)
            parent[root(order[at])] = root(*neighbour);
    }

    std::vector<int> groupOrder;
    std::unordered_map<int, std::vector<Blob>> groups;
    for (int i = 0; i < count; ++i) {
        // Groups are noted in the order in which their first glyph appears, so the result does not
        // depend on the order of the hash map.
        const int r = root(i);
        auto& group = groups[r];
        if (group.empty())
            groupOrder.push_back(r);
        group.push_back(glyphs[i]);
    }
    for (const int r : groupOrder) {
        // Smaller groups are dropped: it takes three glyphs for a median to outvote a stray one.
        if (groups[r].size() >= 3)
            result.emplace_back(std::move(groups[r]), hm);
    }
    return result;
}

// Most Latin letters stand on the baseline, while their tops vary between low and tall letters.
// More aligned bottoms than tops therefore mean upright text, and upside down the sign flips. Five
// glyphs with 5 bottoms and 3 tops in line give (5 - 3) / 5 = 0.4; the range is -1 to 1, and 0
// without words.
double baselineScore(const std::vector<Word>& found) {
    int difference = 0;
    int total = 0;
    for (const Word& word : found) {
        // A tenth of the median height, at least one pixel: 24 gives 2.
        const int tolerance = std::max(1, roundHalfAway(0.1 * word.pageMedianHeight));
        for (const Blob& glyph : word.glyphs) {
            if (std::abs(glyph.bottom - word.medianBottom) <= tolerance)
                ++difference;
            if (std::abs(glyph.top - word.medianTop) <= tolerance)
                --difference;
        }
        total += int(word.glyphs.size());
    }
    return total == 0 ? 0 : double(difference) / total;
}

// Assigns each mark to the word whose middle line is closest and counts whether it sits above or
// below. Dots and accents stand above their letters in upright text, so a positive score speaks
// for upright; 12 above and 4 below give 0.5.
MarkScore markScore(const std::vector<Word>& found, const std::vector<Blob>& marks) {
    int above = 0;
    int below = 0;
    for (const Blob& mark : marks) {
        const double cx = (mark.left + mark.right) / 2.0;
        const double cy = (mark.top + mark.bottom) / 2.0;
        const Word* nearest = nullptr;
        double nearestOffset = 0;
        for (const Word& word : found) {
            const double h = word.height();
            // The mark must lie over the word or just beside it, with more room on the right,
            // where a full stop or comma follows.
            if (cx < word.x0 - 0.3 * h || cx > word.x1 + 0.5 * h)
                continue;
            // y grows downwards, so a negative offset is above the middle of the word.
            const double offset = cy - (word.medianTop + word.medianBottom) / 2.0;
            if (!nearest || std::abs(offset) < std::abs(nearestOffset)) {
                nearest = &word;
                nearestOffset = offset;
            }
        }
        if (!nearest)
            continue;
        const double h = nearest->height();
        // For a word 20 high, a mark counts when it is more than 6 and at most 26 pixels from the
        // middle line. Nearer ones lie within the letters, and farther ones belong to something
        // else.
        if (std::abs(nearestOffset) > 1.3 * h)
            continue;
        if (nearestOffset < -0.3 * h)
            ++above;
        else if (nearestOffset > 0.3 * h)
            ++below;
    }
    const int counted = above + below;
    return {counted, counted == 0 ? 0 : double(above - below) / counted};
}

double uprightScore(const Components& found) {
    const std::vector<Word> foundWords = words(found.glyphs);
    // The baseline carries the weight, from -4 to 4, and marks shift the sum by at most 1. They
    // join only when there are at least 20 and enough for the number of words: 100 words need 30.
    double score = 4 * baselineScore(foundWords);
    const MarkScore marks = markScore(foundWords, found.marks);
    if (marks.counted >= 20 && marks.counted >= 0.3 * double(foundWords.size()))
        score += marks.score;
    return score;
}

int analyzeQuarterTurns(const GrayImage& image) {
    if (image.width < 32 || image.height < 32)
        return 0;
    BinaryImage binary = binarize(image);
    removeLongLines(binary);
    const Components found = components(binary);
    // With fewer than 40 glyphs the counts would rest on chance, so the page is left as it is.
    if (found.glyphs.size() < 40)
        return 0;
    const TextLines lines = textLines(neighbourDirection(found.glyphs));
    switch (lines) {
    case TextLines::vertical:
        // The components are collected anew from the turned image, since the boxes found before
        // describe letters lying on their side. This matches the single turn that
        // quarterTurnsForScore assumes for vertical lines.
        return quarterTurnsForScore(lines, uprightScore(components(rotateClockwise(binary))));
    case TextLines::horizontal:
        return quarterTurnsForScore(lines, uprightScore(found));
    case TextLines::undecided:
        break;
    }
    return 0;
}

} // namespace document_orientation

namespace {

using document_orientation::GrayImage;

// None when the pixels cannot be read.
std::optional<GrayImage> grayOf(const QImage& decoded) {
    // This format has the bytes in the order red, green, blue, alpha on all platforms, which the
    // indexing below relies on.
    const QImage rgba = decoded.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull())
        return std::nullopt;
    GrayImage gray{std::vector<std::uint8_t>(std::size_t(rgba.width()) * rgba.height()), rgba.width(),
                   rgba.height()};
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar* row = rgba.constScanLine(y);
        std::uint8_t* out = gray.pixels.data() + std::size_t(y) * gray.width;
        for (int x = 0; x < rgba.width(); ++x) {
            const uchar* p = row + 4 * x;
            // The weights add up to 1000, so the result stays within 0 to 255; pure red gives 76.
            // Alpha is ignored.
            out[x] = std::uint8_t((299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000);
        }
    }
    return gray;
}

// Each analysis gets a worker of its own, so several may run at once and none holds the UI thread.
Task<int> analyzeOnWorker(GrayImage gray) {
    TaskSource<int> source;
    (void)QtConcurrent::run([source, gray = std::move(gray)] {
        try {
            source.setValue(document_orientation::analyzeQuarterTurns(gray));
        } catch (...) {
            // Passed on to the task, because the future of the run is discarded: an exception left
            // there would be lost and the awaiting code would never be resumed.
            source.setException(std::current_exception());
        }
    });
    return source.task();
}

} // namespace

Task<int> detectUprightQuarterTurns(QByteArray bytes) {
    auto decoding = runInBackground([bytes = std::move(bytes)] {
        // Decoded under the size limit for analysis, which bounds the time and memory of the steps
        // that follow.
        return grayOf(decodeImageBytes(bytes, document_orientation::analysedLongestSide));
    });
    std::optional<GrayImage> gray = co_await std::move(decoding);
    // An image that cannot be read counts as upright.
    if (!gray)
        co_return 0;
    auto analysis = analyzeOnWorker(std::move(*gray));
    co_return co_await std::move(analysis);
}

// Gives back the bytes it was given when no turn is needed, when the PNG comes out empty and when
// a step throws, so the caller always has an image to go on with. Only a turned page is encoded
// anew.
Task<QByteArray> autoOrientDocumentImage(QByteArray bytes) {
    try {
        auto detection = detectUprightQuarterTurns(bytes);
        const int turns = co_await std::move(detection);
        if (turns == 0)
            co_return bytes;
        // Decodes the original bytes again under the output limit, as the analysis worked on gray
        // values and handed back nothing but the number of turns.
        auto turning = runInBackground([bytes, turns] {
            const QByteArray png = encodePng(
                turnedClockwise(decodeImageBytes(bytes, document_orientation::outputLongestSide), turns));
            return png.isEmpty() ? bytes : png;
        });
        co_return co_await std::move(turning);
    } catch (const std::exception&) {
        co_return bytes;
    }
}

} // namespace vemlok
