// The local HTTP interface's request reading: whatever bytes arrive, framing
// and parsing never fail, bytes after the header block change nothing about
// it, the body starts right after it with a length never below zero, a
// repeated Host is always refused, and a request the framing lets through
// has a header block within the limit.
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
        const auto reply = LocalAPI::screen(*head, [] { return QStringLiteral("token"); }, [] { return true; });
        FUZZ_CHECK(!reply || reply->status == 400 || reply->status == 401 || reply->status == 403);
        if (head->method.isEmpty() || head->repeated.contains(QStringLiteral("host")))
            FUZZ_CHECK(reply && reply->status == 400);
    }
    if (head) {
        FUZZ_CHECK(LocalAPI::Request::bodyStart(bytes) == bytes.indexOf("\r\n\r\n") + 4);
        FUZZ_CHECK(head->contentLength() >= 0);
        for (const QString& name : head->repeated)
            FUZZ_CHECK(head->headers.contains(name));
        const auto longer = LocalAPI::Request::head(bytes + "trailing bytes");
        FUZZ_CHECK(longer && longer->method == head->method && longer->path == head->path
                   && longer->headers == head->headers && longer->repeated == head->repeated);
        const QByteArray reply = LocalAPI::serialise({404, {}});
        FUZZ_CHECK(reply.startsWith("HTTP/1.1 404 \r\n"));
    }
    return 0;
}
