#include "roomweb/LiveTokens.h"

#include <mutex>

void LiveTokens::Add(const QString& token)
{
    const std::unique_lock guard(lock_);
    tokens_.insert(token);
}

void LiveTokens::Remove(const QString& token)
{
    const std::unique_lock guard(lock_);
    tokens_.remove(token);
}

bool LiveTokens::Contains(const QString& token) const
{
    const std::shared_lock guard(lock_);
    return tokens_.contains(token);
}
