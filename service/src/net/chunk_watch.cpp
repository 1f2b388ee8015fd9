#include "net/chunk_watch.h"

#include <limits>

namespace wb::net {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::size_t ChunkWatch::scan(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        switch (state_) {
            case State::SizeLine:
                if (!sizeLineByte(c)) return i + 1;
                break;
            case State::Data: {
                // Skip the chunk's data in one step.
                auto skip = std::min<std::uint64_t>(size_, bytes.size() - i);
                size_ -= skip;
                i += static_cast<std::size_t>(skip) - 1;
                if (size_ == 0) state_ = State::DataEnd;
                break;
            }
            case State::DataEnd:
                if (c != "\r\n"[endSeen_]) {
                    state_ = State::Lost;
                } else if (++endSeen_ == 2) {
                    endSeen_ = 0;
                    state_ = State::SizeLine;
                }
                break;
            case State::Trailers:
                if (!trailerByte(c)) return i + 1;
                break;
            case State::Done:
            case State::Refused:
            case State::Lost:
                return bytes.size();
        }
    }
    return bytes.size();
}

bool ChunkWatch::sizeLineByte(char c) {
    if (++line_ > kLineLimit) {
        state_ = State::Refused;
        return false;
    }
    if (afterCr_) {
        if (c != '\n') {
            state_ = State::Lost;  // a CR alone: the parser refuses the line
            return true;
        }
        if (quoted_) {
            state_ = State::Refused;  // the parser would read on past the line for the closing quote
            return false;
        }
        // The last chunk's CRLF begins the end of the message: CRLF CRLF, with any trailers in between.
        state_ = size_ == 0 ? State::Trailers : State::Data;
        line_ = 0;
        trailers_ = 0;
        endSeen_ = size_ == 0 ? 2 : 0;
        inSize_ = true;
        afterCr_ = false;
        return true;
    }
    if (c == '\r') {
        if (line_ == 1) state_ = State::Lost;  // no digits: the parser refuses the line
        afterCr_ = true;
        return true;
    }
    if (inSize_) {
        int digit = hexValue(c);
        if (digit >= 0) {
            if (size_ > (std::numeric_limits<std::uint64_t>::max() - static_cast<unsigned>(digit)) / 16) {
                state_ = State::Lost;  // the parser refuses a size that overflows
                return true;
            }
            size_ = size_ * 16 + static_cast<unsigned>(digit);
            return true;
        }
        if (line_ == 1) {
            state_ = State::Lost;  // no digits: the parser refuses the line
            return true;
        }
        inSize_ = false;
    }
    // The extensions: only whether a quoted value is open matters.
    if (escaped_) {
        escaped_ = false;
    } else if (quoted_) {
        if (c == '\\') escaped_ = true;
        if (c == '"') quoted_ = false;
    } else if (c == '"') {
        quoted_ = true;
    }
    return true;
}

bool ChunkWatch::trailerByte(char c) {
    if (++trailers_ > kTrailersLimit) {
        state_ = State::Refused;
        return false;
    }
    // The message ends at the first CRLF CRLF counted from the last chunk's line end (endSeen_ starts at 2).
    if (c == "\r\n\r\n"[endSeen_]) {
        if (++endSeen_ == 4) state_ = State::Done;
    } else {
        endSeen_ = c == '\r' ? 1 : 0;
    }
    return true;
}

}  // namespace wb::net
