#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// Failures raised inside the reader. They are caught at the reader's fixed
// boundaries (the whole file read, each sub-directory walk, each entry
// append, the maker-note walk) and never leave LoadMetadata.
class ReaderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A read outside the bytes held: position and length say where.
class ReadError : public ReaderError {
 public:
  ReadError(std::int64_t position, std::int64_t length)
      : ReaderError("read of " + std::to_string(length) + " bytes at position " +
                    std::to_string(position) + " is outside the block"),
        Position(position),
        Length(length) {}
  std::int64_t Position;
  std::int64_t Length;
};
