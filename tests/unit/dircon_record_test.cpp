// Finding machines on the network transport: a found record's TXT, and the host and port a user
// types (and the remembered ones read back).

#include <gtest/gtest.h>

#include "ftms/DirConRecord.h"

using namespace ftms::dircon;

namespace {

using Services = std::vector<std::uint16_t>;

// Each value is put behind the same key and read as one TXT entry. The expected lists are in order
// of first appearance, with repeats dropped.
TEST(DirConRecord, ServiceListsInEveryFormMachinesSend) {
    struct Case {
        const char* value;
        Services services;
    };
    // Short and full UUIDs come down to the same 16-bit number, whatever their case, braces or
    // dashes. A bad item is dropped alone: a space inside the digits spoils it, and 0x12345 and
    // A0B1C2D3 do not fit 16 bits.
    const Case cases[] = {
        {"0x1826,0x1818", {0x1826, 0x1818}},
        {"1826,1818", {0x1826, 0x1818}},
        {"0X1826, 0x180d", {0x1826, 0x180D}},
        {"00001826-0000-1000-8000-00805F9B34FB,00001818-0000-1000-8000-00805f9b34fb", {0x1826, 0x1818}},
        {"{00001826-0000-1000-8000-00805F9B34FB}", {0x1826}},
        {"000018260000100080000080 5F9B34FB", {}},
        {"0000182600001000800000805F9B34FB", {0x1826}},
        {"0x1826,0x1826,1826", {0x1826}},
        {"0x1826,,junk,0x12345,A0B1C2D3-0000-1000-8000-00805F9B34FB,0x1818", {0x1826, 0x1818}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const auto info = readTxt({std::string("ble-service-uuids=") + c.value});
        // True even for the empty value: the flag tells that the key was present, not that a
        // service was read.
        EXPECT_TRUE(info.listsServices);
        EXPECT_EQ(info.services, c.services);
    }
}

TEST(DirConRecord, TxtKeysAndWhatIsAMachine) {
    const auto full =
        readTxt({"serial-number=TB-0001", "mac-address=FC-01-2C-63-86-B8", "ble-service-uuids=0x1826"});
    EXPECT_EQ(full.services, Services{0x1826}) << "beside the other keys";
    EXPECT_TRUE(full.offersMachine());

    // An entry without "=" and one with an empty key are passed over and the reading goes on. The
    // second list is not merged in, or 0x1826 would make this a machine.
    const auto odd = readTxt({"flag", "=x", "BLE-Service-UUIDs=0x1818", "ble-service-uuids=0x1826"});
    EXPECT_EQ(odd.services, Services{0x1818}) << "keys in any case; the first of a repeated key counts";
    EXPECT_FALSE(odd.offersMachine()) << "a power meter alone is no machine to drive";

    EXPECT_TRUE(readTxt({}).offersMachine()) << "a record listing nothing may still be one";
    // Unlike the empty record above, this one has the key, so having no readable service counts
    // against it.
    EXPECT_FALSE(readTxt({"ble-service-uuids=junk"}).offersMachine());
    // The length 32 is given because the string would otherwise end at the NUL: 18 characters of
    // key and "=", 6 of 0x1826, the NUL, and 7 of ",0x1818".
    EXPECT_EQ(readTxt({std::string("ble-service-uuids=0x1826\0,0x1818", 32)}).services, Services{0x1818})
        << "a NUL spoils its own item only";
}

TEST(DirConRecord, TypedAddresses) {
    struct Case {
        const char* host;
        const char* port;
        AddressProblem problem;
        const char* text;  // of the address, when good
    };
    // Spaces around host and port are trimmed, and an IPv6 address gets brackets in the text, so
    // its colons stay apart from the port's. Names made of numbers, such as 1.2.3, are refused
    // rather than taken as host names. The port must be 1 to 65535, and 000080 fails although its
    // value would be 80. With both fields bad, the host is reported.
    const Case cases[] = {
        {"127.0.0.1", "36866", AddressProblem::None, "127.0.0.1:36866"},
        {"  kickr.local ", " 1 ", AddressProblem::None, "kickr.local:1"},
        {"bike-2.home.arpa.", "65535", AddressProblem::None, "bike-2.home.arpa.:65535"},
        {"::1", "80", AddressProblem::None, "[::1]:80"},
        {"[fe80::1%eth0]", "80", AddressProblem::None, "[fe80::1%eth0]:80"},
        {"::ffff:192.0.2.1", "80", AddressProblem::None, "[::ffff:192.0.2.1]:80"},
        {"", "80", AddressProblem::Host, nullptr},
        {"   ", "80", AddressProblem::Host, nullptr},
        {"256.1.1.1", "80", AddressProblem::Host, nullptr},
        {"1.2.3", "80", AddressProblem::Host, nullptr},
        {"1.2.3.4.", "80", AddressProblem::Host, nullptr},
        {"bad host", "80", AddressProblem::Host, nullptr},
        {"-bike.local", "80", AddressProblem::Host, nullptr},
        {"bike..local", "80", AddressProblem::Host, nullptr},
        {"host;rm -rf", "80", AddressProblem::Host, nullptr},
        {"1:2:3", "80", AddressProblem::Host, nullptr},
        {"1:2:3:4:5:6:7:8", "80", AddressProblem::None, "[1:2:3:4:5:6:7:8]:80"},
        {":1::2", "80", AddressProblem::Host, nullptr},
        {"1::", "80", AddressProblem::None, "[1::]:80"},
        {"1::2::3", "80", AddressProblem::Host, nullptr},
        {"12345::1", "80", AddressProblem::Host, nullptr},
        {"[bike.local]", "80", AddressProblem::Host, nullptr},
        {"bike.local", "", AddressProblem::Port, nullptr},
        {"bike.local", "0", AddressProblem::Port, nullptr},
        {"bike.local", "65536", AddressProblem::Port, nullptr},
        {"bike.local", "-1", AddressProblem::Port, nullptr},
        {"bike.local", "80a", AddressProblem::Port, nullptr},
        {"bike.local", "000080", AddressProblem::Port, nullptr},
        {"", "", AddressProblem::Host, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " / " + c.port);
        const auto check = checkAddress(c.host, c.port);
        EXPECT_EQ(check.problem, c.problem);
        // An ASSERT, since the address is dereferenced next; a mismatch ends the whole test,
        // leaving the later cases unchecked.
        ASSERT_EQ(check.address.has_value(), c.text != nullptr);
        if (c.text) {
            EXPECT_EQ(addressText(*check.address), c.text);
        }
    }
    EXPECT_FALSE(checkAddress(std::string(64, 'a') + ".local", "80").address) << "a label holds 63 at most";
    EXPECT_TRUE(checkAddress(std::string(63, 'a') + ".local", "80").address);
}

// In the hand-edited text below, "bad host 1", "lonely", the blank line and port 0 are dropped,
// the carriage return is ignored and the second bike.local is not repeated, which leaves three
// addresses.
TEST(DirConRecord, RememberedAddressesNewestFirstEachOnce) {
    std::vector<Address> list;
    list = remember(list, {"bike.local", 36866});
    list = remember(list, {"::1", 8080});
    // Before this call the list is ::1, bike.local. Remembering bike.local again moves it to the
    // front instead of adding a third entry.
    list = remember(list, {"bike.local", 36866});
    EXPECT_EQ(list, (std::vector<Address>{{"bike.local", 36866}, {"::1", 8080}}));
    // Writing and reading back must give an equal list in the same order, including a host that
    // has colons itself.
    EXPECT_EQ(readAddresses(addressesText(list)), list);
    // A stored text edited by hand or cut short loses its bad lines only.
    EXPECT_EQ(readAddresses("bike.local 36866\r\nbad host 1\nlonely\n\n10.0.0.2 0\n10.0.0.3 99\nbike.local "
                            "36866\n10.0.0.4 8"),
              (std::vector<Address>{{"bike.local", 36866}, {"10.0.0.3", 99}, {"10.0.0.4", 8}}));
}

}  // namespace
