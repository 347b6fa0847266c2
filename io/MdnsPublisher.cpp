/*
 * Registers one service in an Avahi entry group and keeps it registered through name clashes and
 * daemon state changes. publish() starts the thread; once the client reports that it is running,
 * add() fills and commits the group, and the group's own callback tells how that ended. A clash
 * leads through rename() back to add(). Outcomes reach onResult through report(), on the owner's
 * loop.
 */
#include "MdnsPublisher.h"

#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>

#include <QMetaObject>
#include <QPointer>

#include "AvahiThread.h"

struct MdnsPublisher::Avahi {
    MdnsPublisher* owner = nullptr;
    QPointer<MdnsPublisher> alive;
    AvahiThread thread;
    AvahiEntryGroup* group = nullptr;
    Record record;
    // The name now being tried. It starts as record.name and changes with each clash, so report()
    // gives the one that was really registered.
    std::string name;

    // From Avahi's thread to the owner's loop.
    void report(const std::string& published, const std::string& why) {
        QPointer<MdnsPublisher> to = alive;
        QMetaObject::invokeMethod(
            owner,
            [to, published, why] {
                if (to && to->onResult) to->onResult(published, why);
            },
            Qt::QueuedConnection);
    }

    // Reuses the group when there is one, which must be empty by then. Success is not reported
    // here: a commit only begins the registration, and groupChanged() hears later whether it was
    // established.
    void add() {
        if (!group) group = avahi_entry_group_new(thread.client, &Avahi::groupChanged, this);
        if (!group) return report({}, avahi_strerror(avahi_client_errno(thread.client)));
        AvahiStringList* txt = nullptr;
        for (const auto& [k, v] : record.txt) txt = avahi_string_list_add_pair(txt, k.c_str(), v.c_str());
        const int err = avahi_entry_group_add_service_strlst(
            group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), name.c_str(),
            record.type.c_str(), nullptr, nullptr, record.port, txt);
        avahi_string_list_free(txt);
        // A clash known to the local daemon shows at once as this error; one with another host
        // comes later, through groupChanged(). Both end in rename().
        if (err == AVAHI_ERR_COLLISION) return rename();
        if (err < 0) return report({}, avahi_strerror(err));
        if (const int c = avahi_entry_group_commit(group); c < 0) report({}, avahi_strerror(c));
    }
    void rename() {
        // Avahi counts up: "Bike" becomes "Bike #2", then "Bike #3". The reset empties the group,
        // since add() would otherwise put the new name beside the old entries.
        char* other = avahi_alternative_service_name(name.c_str());
        name = other;
        avahi_free(other);
        if (group) avahi_entry_group_reset(group);
        add();
    }

    static void groupChanged(AvahiEntryGroup*, AvahiEntryGroupState state, void* self) {
        auto* a = static_cast<Avahi*>(self);
        if (state == AVAHI_ENTRY_GROUP_ESTABLISHED) a->report(a->name, {});
        if (state == AVAHI_ENTRY_GROUP_COLLISION) a->rename();
        if (state == AVAHI_ENTRY_GROUP_FAILURE)
            a->report({}, avahi_strerror(avahi_client_errno(a->thread.client)));
    }
    static void clientChanged(AvahiClient* c, AvahiClientState state, void* self) {
        auto* a = static_cast<Avahi*>(self);
        a->thread.client = c;  // the first call comes before avahi_client_new returns
        if (state == AVAHI_CLIENT_S_RUNNING) a->add();
        // The host name is being settled, so records that point to it are taken back. The next
        // running state adds them again under the current name.
        if (state == AVAHI_CLIENT_S_COLLISION || state == AVAHI_CLIENT_S_REGISTERING) {
            if (a->group) avahi_entry_group_reset(a->group);
        }
        if (state == AVAHI_CLIENT_FAILURE) a->report({}, avahi_strerror(avahi_client_errno(c)));
    }
};

MdnsPublisher::MdnsPublisher() = default;

MdnsPublisher::~MdnsPublisher() {
    withdraw();
}

bool MdnsPublisher::publish(const Record& record, std::string* why) {
    withdraw();
    auto* a = new Avahi;
    a->owner = this;
    a->alive = this;
    a->record = record;
    a->name = record.name;
    if (!a->thread.start(&Avahi::clientChanged, a, why)) {
        delete a;
        return false;
    }
    avahi_ = a;
    return true;
}

void MdnsPublisher::withdraw() {
    if (!avahi_) return;
    // The thread must end before the delete, because its callbacks use this object.
    avahi_->thread.stop();  // with the entry group
    delete avahi_;
    avahi_ = nullptr;
}
