#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <optional>
#include <vector>

namespace vantro::test {

// A home whose state folder is reached through a symbolic link, in a fresh temporary folder,
// the way users and distributions arrange it: HOME itself a link (as where /home is one),
// ~/.local a link to another disk, or XDG_STATE_HOME naming a link. While the value lives,
// HOME and XDG_STATE_HOME name that home; the destructor puts both back. The state folder
// itself does not exist yet.
class LinkedHome {
public:
    enum class Link { home, dotLocal, stateHome };

    explicit LinkedHome(Link link);
    ~LinkedHome();
    LinkedHome(const LinkedHome&) = delete;
    LinkedHome& operator=(const LinkedHome&) = delete;

    static const char* name(Link link);

    // Whether the folders and the link were made.
    bool isValid() const { return m_valid; }
    // The state folder as the environment names it (through the link).
    QString stateHome() const { return m_stateHome; }
    // Where the state folder really is, every link resolved.
    QString realStateHome() const { return m_realStateHome; }
    // A canonical scratch folder beside the home.
    QString root() const { return m_root; }

private:
    struct SavedVariable {
        const char* name;
        std::optional<QByteArray> value;
    };

    void save(const char* name);

    QTemporaryDir m_temporary;
    QString m_root;
    QString m_stateHome;
    QString m_realStateHome;
    bool m_valid = false;
    std::vector<SavedVariable> m_saved;
};

} // namespace vantro::test
