#pragma once
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "server/Content.h"

namespace tessaly::server {

// What all connections together may hold of replies made piece by piece. A large reply takes its
// share before it is made; past the limit it is refused instead. Safe to use from any thread.
class ReplyBudget {
public:
    // Gives its bytes back to the budget when it goes.
    class Share {
    public:
        Share() = default;
        Share(Share&& other) noexcept : _budget(other._budget), _bytes(other._bytes) { other._budget = nullptr; }
        Share& operator=(Share&& other) noexcept {
            if (this != &other) {
                Release();
                _budget = other._budget;
                _bytes = other._bytes;
                other._budget = nullptr;
            }
            return *this;
        }
        ~Share() { Release(); }
        explicit operator bool() const { return _budget != nullptr; }

    private:
        friend class ReplyBudget;
        Share(ReplyBudget* budget, std::size_t bytes) : _budget(budget), _bytes(bytes) {}
        void Release() {
            if (_budget) _budget->_held.fetch_sub(_bytes);
            _budget = nullptr;
        }
        ReplyBudget* _budget = nullptr;
        std::size_t _bytes = 0;
    };

    explicit ReplyBudget(std::size_t limit) : _limit(limit) {}
    // `bytes` of the budget, or an empty share when they would take it past its limit.
    Share Take(std::size_t bytes);
    std::size_t Held() const { return _held.load(); }
    std::size_t Limit() const { return _limit; }

private:
    const std::size_t _limit;
    std::atomic<std::size_t> _held{0};
};

// One reply as the Api makes it: its text, or, for a file sent inside the envelope, the text
// before the file's Base64, the file (held by the content cache, shared, not copied) and the text
// after it.
struct Reply {
    std::string text;
    std::shared_ptr<const Content::File> file;
    std::string tail;
    bool raw = false;            // the file goes as it is (an HTTP download), not as Base64
    bool malformed = false;      // the request was not a JSON object (HTTP answers 400)
    ReplyBudget::Share share;    // the budget a reply with a file holds while it is sent
    const char* code = "";       // the request it answers, for the metrics ("1063", "1009/1056", ...)
    int response = 0;            // its response code (100, -100)

    // Bytes of the whole reply text.
    std::size_t Size() const;
};

// Sends a reply after a head (the frame header, or the HTTP status and headers) piece by piece:
// the Base64 of the file is made PIECE bytes at a time, when the last piece has been taken, so a
// connection holds at most one piece of it however slowly its peer reads. A raw file is written
// straight from the content cache.
class ReplyStream {
public:
    static constexpr std::size_t PIECE = 64 * 1024;   // Base64 bytes made at a time
    static_assert(PIECE % 4 == 0, "a piece holds whole Base64 groups");

    ReplyStream() = default;
    ReplyStream(std::string head, Reply reply);

    // The bytes to write next; empty once everything is taken.
    std::string_view Pending();
    // `n` bytes of Pending() were written.
    void Consume(std::size_t n);
    bool Finished() const { return _part == Part::Finished; }
    std::size_t Size() const { return _size; }
    // Bytes this stream holds in buffers of its own.
    std::size_t Buffered() const { return _head.capacity() + _reply.tail.capacity() + _piece.capacity(); }

private:
    enum class Part { Head, File, Tail, Finished };
    void Settle();

    std::string _head;          // the head and the reply's text
    Reply _reply;
    std::string _piece;         // Base64 of the file, the part being written
    std::size_t _fileAt = 0;    // bytes of the file already turned into pieces
    std::size_t _at = 0;        // bytes of the current part already written
    std::size_t _size = 0;
    Part _part = Part::Finished;
};

} // namespace tessaly::server
