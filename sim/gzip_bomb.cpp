/*
 * Feeds one block of blanks to zlib again and again and collects the compressed output, so memory
 * grows only with the result.
 */
#include "sim/gzip_bomb.h"

#include <zlib.h>

#include <algorithm>

namespace tarvo::sim {

std::string gzipOfBlanks(std::int64_t size) {
    z_stream stream{};
    // Adding 16 to the window bits selects a gzip header and trailer instead of zlib's.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    const std::string chunk(1 << 20, ' ');
    std::string out;
    std::string buffer(1 << 16, '\0');
    std::int64_t left = std::max<std::int64_t>(size, 0);
    int flush = Z_NO_FLUSH;
    do {
        const std::int64_t take = std::min<std::int64_t>(left, static_cast<std::int64_t>(chunk.size()));
        left -= take;
        // A size of 2.5 MiB takes three rounds, the last with Z_FINISH; zero or less takes one and
        // gives a valid empty stream.
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
        stream.avail_in = static_cast<uInt>(take);
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream.avail_out = static_cast<uInt>(buffer.size());
            deflate(&stream, flush);
            out.append(buffer.data(), buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&stream);
    return out;
}

}  // namespace tarvo::sim
