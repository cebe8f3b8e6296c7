/*
 * Keeps named values in one shared QSettings object. Each call joins section and value into a key
 * and goes through Store(); readers hand back the caller's default or false when the entry is
 * missing, and the numeric ones also when it does not convert. Window placements are byte arrays
 * on top of this: Qt's own geometry bytes for a widget, a small versioned record for a QWindow.
 */
#include "settings/Persist.h"

#include <algorithm>
#include <cstring>

#include <QDataStream>
#include <QIODevice>
#include <QRect>
#include <QSettings>
#include <QWidget>
#include <QWindow>

namespace {
constexpr const char* ORGANISATION = "Zentrovia";
constexpr const char* APPLICATION = "Vantor2";
// Placement record of a plain window: magic, version, normal geometry, state.
constexpr quint32 WINDOW_PLACEMENT_MAGIC = 0x56574E50;  // "VWNP"
constexpr quint16 WINDOW_PLACEMENT_VERSION = 1;

// The slash makes the section a QSettings group: "Settings" and "FrameWidth" give
// "Settings/FrameWidth".
QString Key(const char* section, const char* value)
{
    return QString::fromUtf8(section) + QLatin1Char('/') + QString::fromUtf8(value);
}

QSettings& Store()
{
    // Built on the first call and then shared, so a read sees an earlier write at once, even if
    // QSettings puts it on disk later.
    static QSettings settings(QSettings::NativeFormat, QSettings::UserScope, ORGANISATION, APPLICATION);
    return settings;
}

QString PlacementName(const char* name)
{
    return QString::fromUtf8(name) + QStringLiteral("WP");
}
}  // namespace

int CPersist::GetInt(const char* section, const char* value, int def)
{
    bool ok = false;
    const int n = Store().value(Key(section, value)).toInt(&ok);
    return ok ? n : def;
}

void CPersist::WriteInt(const char* section, const char* value, int n)
{
    Store().setValue(Key(section, value), n);
}

QString CPersist::GetString(const char* section, const char* value, const QString& def)
{
    // def stands in just for a missing key; a stored empty string comes back empty.
    return Store().value(Key(section, value), def).toString();
}

void CPersist::WriteString(const char* section, const char* value, const QString& s)
{
    Store().setValue(Key(section, value), s);
}

bool CPersist::ReadBinary(const char* section, const char* value, void* buffer, int& size)
{
    const QVariant v = Store().value(Key(section, value));
    if (!v.isValid()) return false;
    const QByteArray bytes = v.toByteArray();
    // With an 8-byte buffer and 5 stored bytes, size becomes 5, the last 3 bytes stay as they were
    // and the result is still true, so a caller that needs a whole record must check size. A
    // longer entry is cut to the buffer.
    size = std::min<int>(size, static_cast<int>(bytes.size()));
    std::memcpy(buffer, bytes.constData(), static_cast<size_t>(size));
    return true;
}

bool CPersist::WriteBinary(const char* section, const char* value, const void* bytes, int size)
{
    Store().setValue(Key(section, value), QByteArray(static_cast<const char*>(bytes), size));
    // The status belongs to the whole store: true means no error met so far, not that these bytes
    // are already on disk.
    return Store().status() == QSettings::NoError;
}

float CPersist::ReadFloat(const char* section, const char* value, float def)
{
    bool ok = false;
    // Kept as a double in the text, which gives every float back exactly.
    const double d = Store().value(Key(section, value)).toDouble(&ok);
    return ok ? static_cast<float>(d) : def;
}

void CPersist::WriteFloat(const char* section, const char* value, float f)
{
    Store().setValue(Key(section, value), static_cast<double>(f));
}

bool CPersist::ReadPlacement(const char* section, const char* name, QByteArray& placement)
{
    const QVariant v = Store().value(Key(section, PlacementName(name).toUtf8().constData()));
    if (!v.isValid()) return false;
    placement = v.toByteArray();
    return !placement.isEmpty();
}

void CPersist::WritePlacement(const char* section, const char* name, const QByteArray& placement)
{
    Store().setValue(Key(section, PlacementName(name).toUtf8().constData()), placement);
}

void CPersist::SaveWindowPlacement(const char* section, const QWidget* window, const char* name)
{
    WritePlacement(section, name, window->saveGeometry());
}

bool CPersist::RestoreWindowPlacement(const char* section, QWidget* window, const char* name, int flags)
{
    QByteArray placement;
    if (!ReadPlacement(section, name, placement)) return false;
    // Taken before restoreGeometry, which may change the size; RP_KEEP_SIZE puts it back last.
    const QSize size = window->size();
    if (!window->restoreGeometry(placement)) return false;
    Qt::WindowStates state = window->windowState();
    if (flags & RP_NO_MINIMIZE) state &= ~Qt::WindowMinimized;
    if (flags & RP_NO_MAXIMIZE) state &= ~Qt::WindowMaximized;
    window->setWindowState(state);
    if (flags & RP_KEEP_SIZE) window->resize(size);
    return true;
}

void CPersist::SaveWindowPlacement(const char* section, const QWindow* window, const char* name)
{
    QByteArray placement;
    QDataStream out(&placement, QIODevice::WriteOnly);
    // Pinned so that the encoding does not follow the Qt release in use; the reader has to set the
    // same version.
    out.setVersion(QDataStream::Qt_6_0);
    out << WINDOW_PLACEMENT_MAGIC << WINDOW_PLACEMENT_VERSION << window->geometry()
        << static_cast<qint32>(window->windowStates() & Qt::WindowMinimized ? 1 : 0);
    WritePlacement(section, name, placement);
}

bool CPersist::RestoreWindowPlacement(const char* section, QWindow* window, const char* name, int flags)
{
    QByteArray placement;
    if (!ReadPlacement(section, name, placement)) return false;
    QDataStream in(placement);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    quint16 version = 0;
    QRect geometry;
    qint32 minimized = 0;
    in >> magic >> version >> geometry >> minimized;
    // These checks come before the window is touched, so a refused record leaves it as it was. A
    // truncated array fails the stream status, and a record of version 2 is refused while the
    // constant is 1.
    if (in.status() != QDataStream::Ok || magic != WINDOW_PLACEMENT_MAGIC || version > WINDOW_PLACEMENT_VERSION ||
        !geometry.isValid())
        return false;
    if (flags & RP_KEEP_SIZE)
        window->setPosition(geometry.topLeft());
    else
        window->setGeometry(geometry);
    // The record holds no maximised state, so RP_NO_MAXIMIZE has no effect in this overload.
    if (minimized && !(flags & RP_NO_MINIMIZE)) window->setWindowState(Qt::WindowMinimized);
    return true;
}
