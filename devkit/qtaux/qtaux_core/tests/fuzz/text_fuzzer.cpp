// Feeds arbitrary bytes to the text parsers that see peer input: hexadecimal
// ids from cookies and tokens, host:port and version texts, and markdown
// message text.
#include "FuzzQuiet.h"
#include "misc/MarkdownUtil.h"
#include "prime/ByteArrayUtil.h"
#include "prime/HostPort.h"
#include "prime/Version.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    silenceQtLog();

    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);

    QByteArray decoded;
    if (ByteArrayUtil::fromHex(bytes, &decoded) && decoded.size() * 2 != bytes.size()) {
        std::abort();
    }

    const HostPort hostPort = HostPort::fromString(text);
    QString literal;
    if (hostPort.listenAddress(&literal) && literal.isEmpty()) {
        std::abort();
    }
    if (!hostPort.isNull() && HostPort::fromString(hostPort.toHostPortString()) != hostPort) {
        std::abort();
    }

    const Version version = Version::fromString(text);
    if (!version.isNull() && Version::fromString(version.toString()) != version) {
        std::abort();
    }

    (void)markdownToHtml(text);
    return 0;
}
