#include "console/reply.h"

namespace kestrel::console {

const decode::details::Decoded &Reply::decoded() const
{
    if (scanned.worded || !m_words)
        return scanned;
    if (!m_words->decoded)
        m_words->decoded = decode::details::decode(text, m_words->context);
    return *m_words->decoded;
}

void Reply::wordLater(const decode::details::Context &context)
{
    if (!scanned.worded)
        m_words = std::make_shared<Words>(Words{context, std::nullopt});
}

} // namespace kestrel::console
