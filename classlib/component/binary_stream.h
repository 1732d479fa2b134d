#pragma once
// The binary component stream: the "TPF0" signature, then one object with its properties and
// nested objects. Every length is checked against what is left; nesting is bounded.
#include "classlib/component/stream_value.h"

#include <cstdint>
#include <span>
#include <vector>

namespace classlib {

// Raises EReadError naming the offset and what was wrong, also for class, object and property
// names that are not identifiers. Bytes after the object are ignored.
StreamObject ReadBinaryObject(std::span<const uint8_t> data);
std::vector<uint8_t> WriteBinaryObject(const StreamObject& object);

// Nesting of objects, lists and collections that a reader accepts.
constexpr int kMaxStreamDepth = 200;

} // namespace classlib
