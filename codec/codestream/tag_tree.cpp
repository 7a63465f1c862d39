// SPDX-License-Identifier: BSD-2-Clause
#include "codec/codestream/tag_tree.h"

namespace txw2 {

// Sizes and links the tag trees that WalkTagTree climbs through parent pointers; both functions
// halve the grid, rounding up, until one node is left, so their counts agree: 3 x 5 leaves give 15
// + 6 + 2 + 1 = 24.
int32_t TagTreeNodeCount(int32_t rows, int32_t columns) {
  if (rows < 1 || columns < 1) return 0;
  int32_t total = 0;
  while (true) {
    total += rows * columns;
    if (rows == 1 && columns == 1) return total;
    rows = (rows + 1) / 2;
    columns = (columns + 1) / 2;
  }
}

int32_t LinkTagTree(CodeBlock* nodes, int32_t rows, int32_t columns) {
  if (rows < 1 || columns < 1) return 0;
  CodeBlock* level = nodes;
  int32_t used = 0;
  while (true) {
    used += rows * columns;
    if (rows == 1 && columns == 1) {
      level[0].parent = nullptr;
      return used;
    }
    const int32_t upRows = (rows + 1) / 2;
    const int32_t upColumns = (columns + 1) / 2;
    CodeBlock* up = level + rows * columns;
    for (int32_t u = 0; u < rows; ++u) {
      for (int32_t v = 0; v < columns; ++v) {
        // Each parent covers up to 2 x 2 children: leaf (2, 4) of 3 x 5 gets up[1 * 3 + 2], the
        // last of six.
        level[u * columns + v].parent = &up[(u >> 1) * upColumns + (v >> 1)];
      }
    }
    level = up;
    rows = upRows;
    columns = upColumns;
  }
}

}  // namespace txw2
