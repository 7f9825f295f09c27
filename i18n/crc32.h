#pragma once

#include <QByteArrayView>

// CRC-32 as zlib and IEEE 802.3 compute it: reflected polynomial EDB88320, register started
// at all ones, result complemented. Empty input gives 0; "123456789" gives CBF43926.
quint32 crc32Of(QByteArrayView data);
