/*
 * Turns a picture into at most 256 colours and one index byte per pixel. ReduceTo256Colors goes
 * over the pixels twice: first it feeds each one into TOctreeQuantizer, whose leaves become the
 * palette, then it writes for each pixel the index of the nearest palette entry. Colors is called
 * only after the last pixel is in, as every further pixel can still merge leaves and shift their
 * means.
 */
#include "faultlog/core/screenshot_palette.h"

#include <unordered_map>

namespace faultlog {

// Red, Green and Blue are sums over Count pixels, not colour values. They stay 0 in inner nodes;
// AddColor and reduce fill them in leaves. A node owns its children.
struct TOctreeQuantizer::TNode {
    bool Leaf = false;
    uint32_t Count = 0;
    uint64_t Red = 0, Green = 0, Blue = 0;
    std::unique_ptr<TNode> Children[8];
};

TOctreeQuantizer::TOctreeQuantizer() = default;
// TNode is complete only here, and destroying root_ needs the complete type.
TOctreeQuantizer::~TOctreeQuantizer() = default;

void TOctreeQuantizer::AddColor(uint8_t red, uint8_t green, uint8_t blue) {
    // A node made at depth 8 is a leaf; every other one is listed as reducible at its depth.
    auto make = [this](int depth) {
        auto node = std::make_unique<TNode>();
        if (depth == 8) {
            node->Leaf = true;
            ++leaves_;
        } else {
            reducible_[depth].push_back(node.get());
        }
        return node;
    };
    if (!root_)
        root_ = make(0);
    TNode* node = root_.get();
    // A reduced node ends the descent early, so later colours of its branch add to its sums.
    for (int depth = 0; !node->Leaf; ++depth) {
        const int bit = 7 - depth;
        // One bit of each channel picks the child, highest bit first: for (200, 100, 50) the top
        // bits are 1, 0, 0, index 4, and the next ones 1, 1, 0, index 6.
        const int index = ((red >> bit) & 1) << 2 | ((green >> bit) & 1) << 1 | ((blue >> bit) & 1);
        if (!node->Children[index])
            node->Children[index] = make(depth + 1);
        node = node->Children[index].get();
    }
    ++node->Count;
    node->Red += red;
    node->Green += green;
    node->Blue += blue;
    while (leaves_ > 256)
        reduce();
}

void TOctreeQuantizer::reduce() {
    int depth = 7;
    while (depth > 0 && reducible_[depth].empty())
        --depth;
    if (reducible_[depth].empty())
        return;
    // No inner node lies deeper, so its children are all leaves, and freeing them leaves no
    // pointer to them in reducible_.
    TNode* node = reducible_[depth].back(); // the newest of the deepest depth
    reducible_[depth].pop_back();
    int children = 0;
    for (auto& child : node->Children) {
        if (!child)
            continue;
        node->Red += child->Red;
        node->Green += child->Green;
        node->Blue += child->Blue;
        node->Count += child->Count;
        child.reset();
        ++children;
    }
    node->Leaf = true;
    // Three children become one leaf, a drop of 2; a single child gives a drop of 0, which is why
    // AddColor loops.
    leaves_ -= children - 1;
}

std::vector<TPaletteColor> TOctreeQuantizer::Colors() const {
    std::vector<TPaletteColor> colors;
    auto walk = [&colors](const TNode* node, auto& self) -> void {
        if (node->Leaf) {
            const uint32_t n = node->Count ? node->Count : 1;
            colors.push_back({static_cast<uint8_t>(node->Red / n),
                              static_cast<uint8_t>(node->Green / n),
                              static_cast<uint8_t>(node->Blue / n)});
            return;
        }
        for (const auto& child : node->Children)
            if (child)
                self(child.get(), self);
    };
    if (root_)
        walk(root_.get(), walk);
    return colors;
}

TPaletteImage ReduceTo256Colors(const QImage& source) {
    TPaletteImage out;
    if (source.isNull())
        return out;
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    out.Width = image.width();
    out.Height = image.height();
    out.Stride = PaletteStride(out.Width);
    out.Pixels.assign(static_cast<size_t>(out.Stride) * static_cast<size_t>(out.Height), 0);

    TOctreeQuantizer octree;
    for (int y = 0; y < out.Height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < out.Width; ++x)
            octree.AddColor(static_cast<uint8_t>(qRed(row[x])),
                            static_cast<uint8_t>(qGreen(row[x])),
                            static_cast<uint8_t>(qBlue(row[x])));
    }
    const std::vector<TPaletteColor> colors = octree.Colors();
    for (size_t i = 0; i < colors.size() && i < out.Palette.size(); ++i)
        out.Palette[i] = colors[i];

    // Every pixel takes the nearest palette colour; screens hold few distinct colours, so each
    // is looked up once.
    std::unordered_map<QRgb, uint8_t> nearest;
    // In a picture of up to 256 distinct colours no leaves are merged, so each colour finds its
    // exact entry at distance 0. On a tie the lower index stays.
    auto indexOf = [&](QRgb rgb) {
        const auto found = nearest.find(rgb);
        if (found != nearest.end())
            return found->second;
        int best = 0;
        long bestDistance = -1;
        for (size_t i = 0; i < colors.size(); ++i) {
            const long dr = qRed(rgb) - colors[i].Red;
            const long dg = qGreen(rgb) - colors[i].Green;
            const long db = qBlue(rgb) - colors[i].Blue;
            const long d = dr * dr + dg * dg + db * db;
            if (bestDistance < 0 || d < bestDistance) {
                bestDistance = d;
                best = static_cast<int>(i);
            }
        }
        nearest.emplace(rgb, static_cast<uint8_t>(best));
        return static_cast<uint8_t>(best);
    };
    for (int y = 0; y < out.Height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uint8_t* target =
            out.Pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(out.Stride);
        // The top byte is forced so that equal colours share one key.
        for (int x = 0; x < out.Width; ++x)
            target[x] = indexOf(row[x] | 0xFF000000u);
    }
    return out;
}

} // namespace faultlog
