/*
 * Provides the reader's entry points: a whole-input parse, a quick RTF check, and TRtfParse, which
 * keeps the parser behind a private implementation so it can be stepped.
 */
#include "RtfReader.h"

#include "RtfParser.h"

namespace RtfReader
{

void Parse(const char* data, size_t size, TRtfSink& sink)
{
    RtfParser::TParser parser(data, size, sink);
    // One step as large as the whole input reads to its end, so the sink is finished before Parse
    // returns.
    parser.Step(size);
}

bool LooksLikeRtf(std::string_view bytes)
{
    size_t i = 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    // When only blanks remain, compare sees an empty string, so empty or all-blank input gives
    // false.
    return bytes.compare(i, 5, "{\\rtf") == 0;
}

} // namespace RtfReader

struct TRtfParse::TImpl {
    TImpl(const char* data, size_t size, TRtfSink& sink) : Parser(data, size, sink) {}
    RtfParser::TParser Parser;
};

TRtfParse::TRtfParse(const char* data, size_t size, TRtfSink& sink)
    : FImpl(std::make_unique<TImpl>(data, size, sink)), FSize(size)
{
}

TRtfParse::~TRtfParse() = default;

bool TRtfParse::Step(size_t bytes)
{
    return FImpl->Parser.Step(bytes);
}

size_t TRtfParse::Position() const
{
    return FImpl->Parser.Position();
}
