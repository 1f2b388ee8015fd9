// Watches the framing of a chunked request body as its bytes arrive, for what Beast (1.74) takes too long over.
// Beast reads a quoted chunk extension past the end of its line, to the end of what is buffered, and again on every
// read while the quote stays open; it also finds the end of the last chunk's line again on every read while the
// trailers come in. Either costs time in the square of the bytes. No valid request needs any of it, so the watch
// names the first byte past which a request is refused: the end of a line with an open quote, the first byte of a
// chunk line over its limit, the first byte of trailers over theirs. Where a request is refused depends only on its
// bytes, never on how they were cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace wb::net {

class ChunkWatch {
public:
    static constexpr std::size_t kLineLimit = 1024;         // a chunk's size line with its extensions
    static constexpr std::size_t kTrailersLimit = 8 * 1024;  // the trailer fields after the last chunk, all told

    // Scans the next bytes of the body. Returns how many of them may go to the parser: all of them, or up to and
    // including the byte at which the request is refused (refused() is true from then on).
    std::size_t scan(std::string_view bytes);
    bool refused() const { return state_ == State::Refused; }
    // The last chunk's line has been seen: what follows is trailers and the end of the message.
    bool pastLastChunk() const { return state_ == State::Trailers || state_ == State::Done; }

private:
    // Lost: the framing is broken in a way the parser refuses by itself, so there is nothing left to watch.
    enum class State { SizeLine, Data, DataEnd, Trailers, Done, Refused, Lost };

    // One byte of a chunk's size line; false when the request is refused at it.
    bool sizeLineByte(char c);
    bool trailerByte(char c);

    State state_ = State::SizeLine;
    std::size_t line_ = 0;          // bytes of the current line so far
    std::size_t trailers_ = 0;      // bytes of trailers so far
    std::uint64_t size_ = 0;        // the chunk size read so far, then the bytes of chunk data still to come
    bool inSize_ = true;            // still in the hex digits at the start of the line
    bool afterCr_ = false;
    bool quoted_ = false;
    bool escaped_ = false;
    std::size_t endSeen_ = 0;       // of the CRLF after a chunk's data
};

}  // namespace wb::net
