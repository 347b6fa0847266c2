#include "MdnsPublisher.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>

#include <QMetaObject>
#include <QPointer>

struct MdnsPublisher::Avahi {
    MdnsPublisher* owner = nullptr;
    QPointer<MdnsPublisher> alive;
    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    AvahiEntryGroup* group = nullptr;
    Record record;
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

    void add() {
        if (!group) group = avahi_entry_group_new(client, &Avahi::groupChanged, this);
        if (!group) return report({}, avahi_strerror(avahi_client_errno(client)));
        AvahiStringList* txt = nullptr;
        for (const auto& [k, v] : record.txt) txt = avahi_string_list_add_pair(txt, k.c_str(), v.c_str());
        const int err = avahi_entry_group_add_service_strlst(
            group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), name.c_str(),
            record.type.c_str(), nullptr, nullptr, record.port, txt);
        avahi_string_list_free(txt);
        if (err == AVAHI_ERR_COLLISION) return rename();
        if (err < 0) return report({}, avahi_strerror(err));
        if (const int c = avahi_entry_group_commit(group); c < 0) report({}, avahi_strerror(c));
    }
    void rename() {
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
        if (state == AVAHI_ENTRY_GROUP_FAILURE) a->report({}, avahi_strerror(avahi_client_errno(a->client)));
    }
    static void clientChanged(AvahiClient* c, AvahiClientState state, void* self) {
        auto* a = static_cast<Avahi*>(self);
        a->client = c;  // the first call comes before avahi_client_new returns
        if (state == AVAHI_CLIENT_S_RUNNING) a->add();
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
    a->poll = avahi_threaded_poll_new();
    if (!a->poll) {
        if (why) *why = "no poll for Avahi";
        delete a;
        return false;
    }
    int err = 0;
    avahi_threaded_poll_lock(a->poll);
    a->client = avahi_client_new(avahi_threaded_poll_get(a->poll), AvahiClientFlags(0), &Avahi::clientChanged,
                                 a, &err);
    avahi_threaded_poll_unlock(a->poll);
    if (!a->client) {
        if (why) *why = std::string("the mDNS responder cannot be reached: ") + avahi_strerror(err);
        avahi_threaded_poll_free(a->poll);
        delete a;
        return false;
    }
    avahi_threaded_poll_start(a->poll);
    avahi_ = a;
    return true;
}

void MdnsPublisher::withdraw() {
    if (!avahi_) return;
    avahi_threaded_poll_stop(avahi_->poll);
    if (avahi_->group) avahi_entry_group_free(avahi_->group);
    avahi_client_free(avahi_->client);
    avahi_threaded_poll_free(avahi_->poll);
    delete avahi_;
    avahi_ = nullptr;
}
