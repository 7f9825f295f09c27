#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <vector>

// Writes 16-bit mono PCM samples at `rate` samples a second as a wav file, the samples as
// they lie in memory (little-endian hosts only). False when the file cannot be written.
inline bool writeMonoWav(const QString& path, const std::vector<qint16>& samples, int rate)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const auto u32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
    const auto bytes = static_cast<quint32>(samples.size() * 2);
    const QByteArray header = "RIFF" + u32(36 + bytes) + "WAVEfmt " + u32(16) + u16(1) + u16(1) +
                              u32(quint32(rate)) + u32(quint32(rate) * 2) + u16(2) + u16(16) +
                              "data" + u32(bytes);
    return file.write(header) == header.size() &&
           file.write(reinterpret_cast<const char*>(samples.data()), bytes) == qint64(bytes);
}
