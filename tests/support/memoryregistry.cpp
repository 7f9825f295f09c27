/*
 * Implements the in-memory registry. Keys live in a map from absolute path to an optional default
 * value. openKey creates each ancestor of the path and remembers the key for the next
 * writeDefaultString, and deleteKey removes only keys without children. Denied paths and
 * everything below them refuse to open or be read. Failing-write paths still open, but they refuse
 * writes, so the key exists without a new value.
 */
#include "memoryregistry.h"

namespace {

// \A\B is at or below \A, but \AB is not, because the next character must be a separator.
bool isAtOrBelow(const std::wstring& path, const std::wstring& ancestor)
{
    return path == ancestor || (path.size() > ancestor.size() && path.starts_with(ancestor) &&
                                path[ancestor.size()] == L'\\');
}

} // namespace

bool MemoryRegistry::openKey(const std::wstring& path)
{
    // Rejects a relative path, a bare root and a trailing separator. It checks for denial before
    // creating anything, so a denied path leaves no key behind.
    if (!path.starts_with(L'\\') || path.size() < 2 || path.ends_with(L'\\') || isDenied(path))
        return false;
    // Create every key on the way, as the real registry does.
    for (std::size_t end = path.find(L'\\', 1);; end = path.find(L'\\', end + 1)) {
        // For "\A\B", end is first 2, which gives "\A", then npos, and substr with npos gives the
        // whole path. try_emplace keeps the values of existing keys.
        m_keys.try_emplace(path.substr(0, end));
        if (end == std::wstring::npos)
            break;
    }
    m_openKey = path;
    return true;
}

bool MemoryRegistry::writeDefaultString(const std::wstring& data)
{
    // The write goes to the key opened last.
    if (!m_openKey || m_failingWrites.contains(*m_openKey))
        return false;
    m_keys[*m_openKey] = data;
    return true;
}

std::optional<std::wstring> MemoryRegistry::readDefaultString(const std::wstring& path) const
{
    return isDenied(path) ? std::nullopt : defaultValue(path);
}

bool MemoryRegistry::deleteKey(const std::wstring& path)
{
    const auto it = m_keys.find(path);
    if (it == m_keys.end())
        return false;
    const std::wstring childPrefix = path + L'\\';
    const auto child = m_keys.lower_bound(childPrefix);
    // In the sorted map, the first key at or after "path\" is a child whenever any child exists.
    // Keys with children are not deleted.
    if (child != m_keys.end() && child->first.starts_with(childPrefix))
        return false;
    m_keys.erase(it);
    // Forgetting the deleted key makes later writes fail instead of recreating it.
    if (m_openKey == path)
        m_openKey.reset();
    return true;
}

void MemoryRegistry::notifyAssociationsChanged()
{
    ++m_notifications;
}

void MemoryRegistry::denyOpen(const std::wstring& path)
{
    m_denied.insert(path);
}

void MemoryRegistry::failWrite(const std::wstring& path)
{
    m_failingWrites.insert(path);
}

bool MemoryRegistry::hasKey(const std::wstring& path) const
{
    return m_keys.contains(path);
}

std::optional<std::wstring> MemoryRegistry::defaultValue(const std::wstring& path) const
{
    const auto it = m_keys.find(path);
    return it == m_keys.end() ? std::nullopt : it->second;
}

bool MemoryRegistry::isDenied(const std::wstring& path) const
{
    for (const std::wstring& denied : m_denied) {
        if (isAtOrBelow(path, denied))
            return true;
    }
    return false;
}
