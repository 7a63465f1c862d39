/* SPDX-License-Identifier: BSD-2-Clause
 * A user's C program: decodes one raw frame with its descriptor block through
 * txw2/txw2.h and writes the picture's bytes as they are.
 * Usage: decode_c FRAME DESCRIPTOR OUTPUT */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <txw2/txw2.h>

/* Returns a malloc'd buffer that the caller frees, or NULL when the file cannot be opened, is
   empty or is read short. The length is set even when the allocation or the read fails, so test
   the pointer. */
static unsigned char* ReadAll(const char* path, size_t* length) {
  FILE* file = fopen(path, "rb");
  unsigned char* bytes = NULL;
  long size;
  if (file == NULL) return NULL;
  /* ftell gives -1 on failure and 0 for an empty file, so one test stops both before malloc. */
  if (fseek(file, 0, SEEK_END) == 0 && (size = ftell(file)) > 0 && fseek(file, 0, SEEK_SET) == 0) {
    bytes = malloc((size_t)size);
    if (bytes != NULL && fread(bytes, 1, (size_t)size, file) != (size_t)size) {
      free(bytes);
      bytes = NULL;
    }
    *length = (size_t)size;
  }
  fclose(file);
  return bytes;
}

/* Exit codes: 2 usage, 3 file trouble, 4 descriptor, 5 allocation, 6 picture size, 1 when the
   final decode fails. */
int main(int argc, char** argv) {
  size_t frameLength = 0, blockLength = 0;
  unsigned char *frame, *block, *pixels;
  txw2_descriptor d;
  txw2_picture picture, reduced;
  txw2_scope half = {1, 0, 0, 0, 0, 0};
  txw2_scope outside = {0, 0, 0, 100000, 1, 0};
  txw2_decoder* decoder;
  int32_t result;
  FILE* out;
  if (argc != 4) return 2;
  frame = ReadAll(argv[1], &frameLength);
  block = ReadAll(argv[2], &blockLength);
  if (frame == NULL || block == NULL) return 3;
  /* A length of 59 must be refused; d is first used after the next call succeeds. */
  if (txw2_descriptor_from_block(block, 59, &d) != TXW2_ERR_PARAM) return 4;
  if (txw2_descriptor_from_block(block, blockLength, &d) != TXW2_OK) return 4;
  decoder = txw2_decoder_create(2);
  if (decoder == NULL) return 5;
  if (txw2_picture_of(&d, NULL, &picture) != TXW2_OK) return 6;
  if (txw2_picture_of(&d, &half, &reduced) != TXW2_OK) return 6;
  pixels = malloc(picture.bytes);
  if (pixels == NULL) return 5;
  /* A region outside the picture and a buffer a row short are refused. */
  result = txw2_decode(decoder, frame, frameLength, &d, &outside, pixels, picture.bytes);
  printf("outside: %s\n", txw2_result_name(result));
  /* Only the stated size is a row short; pixels still has picture.bytes bytes. */
  result = txw2_decode(decoder, frame, frameLength, &d, NULL, pixels, picture.bytes - (size_t)picture.stride);
  printf("short buffer: %s\n", txw2_result_name(result));
  /* Clears anything the two earlier calls may have left, so the output reflects the last decode
     alone. */
  memset(pixels, 0, picture.bytes);
  result = txw2_decode(decoder, frame, frameLength, &d, NULL, pixels, picture.bytes);
  printf("txw2 %s, %d threads, %d x %d (reduced %d x %d): %s\n", txw2_version(), (int)txw2_decoder_threads(decoder),
         (int)picture.width, (int)picture.height, (int)reduced.width, (int)reduced.height, txw2_result_name(result));
  out = fopen(argv[3], "wb");
  /* fclose is checked too, since buffered bytes may fail to reach the disk only then. */
  if (out == NULL || fwrite(pixels, 1, picture.bytes, out) != picture.bytes || fclose(out) != 0) return 3;
  free(pixels);
  free(frame);
  free(block);
  txw2_decoder_destroy(decoder);
  return result == TXW2_OK ? 0 : 1;
}
