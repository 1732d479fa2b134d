#pragma once
// Reduction of a screenshot to 256 colours: an octree over every pixel, reduced after each pixel
// so that it never holds more than 256 leaves; the palette is the leaves' mean colours in
// depth-first order (the unused entries black), and every pixel takes the nearest entry.
#include "faultlog/core/png_writer.h"

#include <QImage>
#include <memory>
#include <vector>

namespace faultlog {

class TOctreeQuantizer {
public:
    TOctreeQuantizer();
    ~TOctreeQuantizer();
    TOctreeQuantizer(const TOctreeQuantizer&) = delete;
    TOctreeQuantizer& operator=(const TOctreeQuantizer&) = delete;

    void AddColor(uint8_t red, uint8_t green, uint8_t blue);
    int LeafCount() const { return leaves_; }
    // The leaves' colours, depth-first with children 0 to 7 (at most 256).
    std::vector<TPaletteColor> Colors() const;

private:
    struct TNode;
    void reduce();
    std::unique_ptr<TNode> root_;
    std::vector<TNode*> reducible_[8]; // newest last
    int leaves_ = 0;
};

// The image's pixels as palette indexes (rows of PaletteStride bytes) with the octree's palette.
TPaletteImage ReduceTo256Colors(const QImage& image);

} // namespace faultlog
