/*
 * Snapshots the window and session at construction for ok() to compare with the live state.
 */
#include "app/guard.h"

#include "app/retire.h"
#include "data/store.h"

SessionGuard::SessionGuard(QWidget* w)
    : m_win(w ? w->window() : nullptr)
    , m_hadWin(w != nullptr)
    , m_session(Store::I().session())
    , m_user(Store::I().user.id)
{
}

bool SessionGuard::ok() const
{
    // m_hadWin separates a window since destroyed from none given.
    if (m_hadWin && (!m_win || isRetired(m_win)))
        return false;
    const Store& s = Store::I();
    return s.session() == m_session && s.user.id == m_user && m_user != 0;
}
