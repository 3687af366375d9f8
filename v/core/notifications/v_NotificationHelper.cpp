/*
 * Connects each notification kind to its hook when the helper is built. Observe wraps the helper
 * and one hook in a handler, of which the centre keeps a copy; a later Dispatch then calls the
 * hook whose kind matches.
 */
#include "v/core/notifications/v_NotificationHelper.h"

namespace v {

namespace {

// N is deduced from the hook's parameter, so naming the hook also chooses the notification kind.
template <class N>
void Observe(NotificationCenter& center, NotificationHelper* helper, void (NotificationHelper::*hook)(N*))
{
    // Bound as virtual members, so the subclass's overrides are reached.
    center.AddObserver(NotificationHandler<NotificationHelper, N>(helper, hook));
}

} // namespace

NotificationHelper::NotificationHelper()
{
    // The centre must exist before the first Observe. Registering calls no hook, so none runs
    // before the subclass is built.
    mNotificationCenter = std::make_unique<NotificationCenter>();
    NotificationCenter& c = *mNotificationCenter;
    Observe(c, this, &NotificationHelper::OnAboutNotification);
    Observe(c, this, &NotificationHelper::OnPreferencesNotification);
    Observe(c, this, &NotificationHelper::OnNewNotification);
    Observe(c, this, &NotificationHelper::OnUndoNotification);
    Observe(c, this, &NotificationHelper::OnRedoNotification);
    Observe(c, this, &NotificationHelper::OnSelectNotification);
    Observe(c, this, &NotificationHelper::OnSelectAllNotification);
    Observe(c, this, &NotificationHelper::OnDeleteNotification);
    Observe(c, this, &NotificationHelper::OnHelpNotification);
    Observe(c, this, &NotificationHelper::OnFileNotification);
    Observe(c, this, &NotificationHelper::OnClipboardNotification);
    Observe(c, this, &NotificationHelper::OnConfigNotification);
    Observe(c, this, &NotificationHelper::OnQuitNotification);
    Observe(c, this, &NotificationHelper::OnContactNotification);
}

NotificationHelper::~NotificationHelper() = default;

} // namespace v
