#include "ical/IcalParse.h"

#include <algorithm>
#include <cstring>

namespace {

// Where libical's string line generator is in the text.
struct Source
{
    const char *data;
    qsizetype size;
    qsizetype pos = -1; // -1: not begun
    qsizetype nextLf = -1;
    qsizetype nextCr = -1;
};

// The next position of C at or after FROM, or SIZE: looked for again only
// once FROM has passed the last one found.
qsizetype next(const Source &source, char c, qsizetype from, qsizetype found)
{
    if (found >= from)
        return found;
    const void *at = std::memchr(source.data + from, c, size_t(source.size - from));
    return at ? static_cast<const char *>(at) - source.data : source.size;
}

// icalparser_string_line_generator's pieces: up to and with the next LF;
// without one, up to the next CR, read as a LF; at most BUFFER - 1 bytes,
// the last read as a LF when a CR was looked for.
char *nextPiece(char *out, size_t buffer, void *data)
{
    Source &source = *static_cast<Source *>(data);
    if (source.pos < 0) {
        source.pos = 0;
        if (source.size >= 3 && std::memcmp(source.data, "\xEF\xBB\xBF", 3) == 0)
            source.pos = 3;
    }
    if (source.pos >= source.size)
        return nullptr;
    source.nextLf = next(source, '\n', source.pos, source.nextLf);
    qsizetype size = source.size - source.pos;
    bool crAsLf = false;
    if (source.nextLf < source.size) {
        size = source.nextLf + 1 - source.pos;
    } else {
        source.nextCr = next(source, '\r', source.pos, source.nextCr);
        if (source.nextCr < source.size) {
            size = source.nextCr + 1 - source.pos;
            crAsLf = true;
        }
    }
    size = std::min(size, qsizetype(buffer) - 1);
    std::memcpy(out, source.data + source.pos, size_t(size));
    if (crAsLf)
        out[size - 1] = '\n';
    out[size] = '\0';
    source.pos += size;
    return out;
}

} // namespace

namespace IcalParse {

icalcomponent *parse(const char *text, qsizetype size)
{
    const void *nul = std::memchr(text, '\0', size_t(size));
    Source source{text, nul ? static_cast<const char *>(nul) - text : size};
    icalparser *parser = icalparser_new();
    icalparser_set_gen_data(parser, &source);
    // As icalparser_parse_string: malformed data is noted in the tree.
    const icalerrorstate was = icalerror_get_error_state(ICAL_MALFORMEDDATA_ERROR);
    icalerror_set_error_state(ICAL_MALFORMEDDATA_ERROR, ICAL_ERROR_NONFATAL);
    icalcomponent *component = icalparser_parse(parser, nextPiece);
    icalerror_set_error_state(ICAL_MALFORMEDDATA_ERROR, was);
    icalparser_free(parser);
    return component;
}

icalcomponent *parse(const QByteArray &text)
{
    return parse(text.constData(), text.size());
}

} // namespace IcalParse
