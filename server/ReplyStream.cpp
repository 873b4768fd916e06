#include "server/ReplyStream.h"

#include "server/Text.h"

namespace tessaly::server {

ReplyBudget::Share ReplyBudget::Take(std::size_t bytes) {
    std::size_t held = _held.load();
    do {
        if (held + bytes > _limit) return {};
    } while (!_held.compare_exchange_weak(held, held + bytes));
    return Share(this, bytes);
}

std::size_t Reply::Size() const {
    std::size_t size = text.size() + tail.size();
    if (file) size += raw ? file->bytes.size() : 4 * ((file->bytes.size() + 2) / 3);
    return size;
}

ReplyStream::ReplyStream(std::string head, Reply reply) : _head(std::move(head)), _reply(std::move(reply)) {
    _size = _head.size() + _reply.Size();
    _head += _reply.text;
    std::string().swap(_reply.text);
    _part = Part::Head;
    Settle();
}

std::string_view ReplyStream::Pending() {
    switch (_part) {
    case Part::Head:
        return std::string_view(_head).substr(_at);
    case Part::File:
        if (_reply.raw) return std::string_view(_reply.file->bytes).substr(_fileAt, 4 * PIECE);
        return std::string_view(_piece).substr(_at);
    case Part::Tail:
        return std::string_view(_reply.tail).substr(_at);
    case Part::Finished:
        break;
    }
    return {};
}

void ReplyStream::Consume(std::size_t n) {
    if (_part == Part::File && _reply.raw)
        _fileAt += n;
    else
        _at += n;
    Settle();
}

// Moves on past every part already written, making the next piece of the file when it is due.
void ReplyStream::Settle() {
    for (;;) {
        switch (_part) {
        case Part::Head:
            if (_at < _head.size()) return;
            std::string().swap(_head);
            _part = Part::File;
            _at = 0;
            continue;
        case Part::File: {
            if (_at < _piece.size()) return;
            const std::string* bytes = _reply.file ? &_reply.file->bytes : nullptr;
            if (bytes && _reply.raw && _fileAt < bytes->size()) return;
            if (!bytes || _fileAt >= bytes->size()) {
                std::string().swap(_piece);
                _reply.file.reset();
                _part = Part::Tail;
                _at = 0;
                continue;
            }
            std::size_t take = std::min(PIECE / 4 * 3, bytes->size() - _fileAt);
            _piece = Base64(bytes->data() + _fileAt, take);
            _fileAt += take;
            _at = 0;
            return;
        }
        case Part::Tail:
            if (_at < _reply.tail.size()) return;
            std::string().swap(_reply.tail);
            _reply.share = {};   // the budget goes back as soon as the last byte is taken
            _part = Part::Finished;
            return;
        case Part::Finished:
            return;
        }
    }
}

} // namespace tessaly::server
