// SPDX-License-Identifier: BSD-2-Clause
// Tag-tree decoding (ISO/IEC 15444-1 B.10.2) over a precinct band's node
// array: leaves are the CodeBlock records, the upper levels follow in the
// same array, each node linked to its parent. The walk runs root-first
// without recursion or a stack: the parent chain is reversed in place on the
// way up and restored on the way down.
//
// Per node the tree keeps a value and a state: the state is the threshold
// tested so far; while value equals state the value is still unknown (it is
// at least state); once value < state the value is known.
#pragma once

#include <cstdint>

#include "codec/codestream/code_block.h"

namespace txw2 {

// The inclusion tree: 16-bit value and state. A leaf's state lives in
// dataLength until the block's first inclusion (see CodeBlock).
struct InclusionTree {
  static uint32_t Value(const CodeBlock* node) { return node->inclusion; }
  static uint32_t State(const CodeBlock* node) { return node->dataLength; }
  static bool Known(const CodeBlock* node) { return Value(node) < State(node); }
  static void Set(CodeBlock* node, uint32_t value, uint32_t state) {
    node->inclusion = static_cast<uint16_t>(value);
    node->dataLength = static_cast<uint16_t>(state);
  }
};

// The zero bit-plane tree: 8-bit value and state. A leaf's state lives in
// lblock until the block's first inclusion (see CodeBlock).
struct ZeroPlaneTree {
  static uint32_t Value(const CodeBlock* node) { return node->zeroPlanes; }
  static uint32_t State(const CodeBlock* node) { return node->lblock; }
  static bool Known(const CodeBlock* node) { return Value(node) < State(node); }
  static void Set(CodeBlock* node, uint32_t value, uint32_t state) {
    node->zeroPlanes = static_cast<uint8_t>(value);
    node->lblock = static_cast<uint8_t>(state);
  }
};

// Decodes the tree from the root down to `leaf` until every node on the path
// has its value known or tested up to `threshold`. `readBit` yields 0 or 1.
// Thresholds stay within the field widths (65535 and 255).
template <class Tree, class ReadBitFn>
void WalkTagTree(CodeBlock* leaf, uint32_t threshold, ReadBitFn&& readBit) {
  // Up: each parent pointer is made to point at the child on the path.
  CodeBlock* child = nullptr;
  CodeBlock* node = leaf;
  while (node != nullptr) {
    CodeBlock* up = node->parent;
    node->parent = child;
    child = node;
    node = up;
  }
  // Down from the root (now in `child`), restoring the parent pointers.
  CodeBlock* above = nullptr;
  node = child;
  while (node != nullptr) {
    uint32_t value = Tree::Value(node);
    uint32_t state = Tree::State(node);
    const uint32_t floor = above != nullptr ? Tree::Value(above) : 0;
    if (state < floor) value = state = floor;
    while (value == state && state < threshold) {
      ++state;
      if (readBit() == 0) ++value;
    }
    Tree::Set(node, value, state);
    CodeBlock* down = node->parent;
    node->parent = above;
    above = node;
    node = down;
  }
}

// Links a node array of rows x columns leaves and the levels above them
// (each level ceil(rows / 2) x ceil(columns / 2) of the one below, until one
// node). Returns the number of nodes used; `nodes` must hold TagTreeNodeCount.
int32_t LinkTagTree(CodeBlock* nodes, int32_t rows, int32_t columns);
int32_t TagTreeNodeCount(int32_t rows, int32_t columns);

}  // namespace txw2
