// The local HTTP interface's request reading: whatever bytes arrive, framing
// and parsing never fail, a parsed request's body is exactly its declared
// length, bytes after it change nothing, and a request the framing lets
// through has a header block within the limit.
#include "Fuzz.h"

#include "session/LocalAPI.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<int> status = LocalAPI::framing(bytes);
    FUZZ_CHECK(!status || *status == 400 || *status == 413 || *status == 431);

    const std::optional<LocalAPI::Request> head = LocalAPI::Request::head(bytes);
    if (head && !status) {
        FUZZ_CHECK(bytes.indexOf("\r\n\r\n") <= LocalAPI::maxHeader);
        const auto reply = LocalAPI::screen(*head, QStringLiteral("token"), [] { return true; });
        FUZZ_CHECK(!reply || reply->status == 400 || reply->status == 401 || reply->status == 403);
        if (head->method.isEmpty())
            FUZZ_CHECK(reply && reply->status == 400);
    }

    const std::optional<LocalAPI::Request> request = LocalAPI::Request::parse(bytes);
    if (request) {
        FUZZ_CHECK(!request->method.isEmpty());
        FUZZ_CHECK(request->body.size() == request->contentLength());
        const auto longer = LocalAPI::Request::parse(bytes + "trailing bytes");
        FUZZ_CHECK(longer && longer->body == request->body && longer->path == request->path);
        const QByteArray reply = LocalAPI::serialise({404, {}});
        FUZZ_CHECK(reply.startsWith("HTTP/1.1 404\r\n"));
    }
    return 0;
}
