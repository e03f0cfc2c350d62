// SPDX-License-Identifier: MIT
#include "simaddressmanager.h"

#include "pelipaddr.h"

#include <QDebug>
#include <QFile>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

SimAddressManager::~SimAddressManager()
{
    // The deletions travel over m_fd, so closing it first would leave our addresses on the
    // interface.
    releaseAll();
    if (m_fd >= 0)
        ::close(m_fd);
}

bool SimAddressManager::open(const QString& iface, QString* error)
{
    m_ifindex = static_cast<int>(if_nametoindex(iface.toLocal8Bit().constData()));
    if (m_ifindex == 0) {
        *error = QStringLiteral("no interface %1 here").arg(iface);
        return false;
    }
    m_fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (m_fd < 0) {
        *error = QStringLiteral("netlink: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    sockaddr_nl local {};
    local.nl_family = AF_NETLINK;
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) < 0) {
        *error = QStringLiteral("netlink bind: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    m_iface = iface;
    // Removing the first address of a subnet must not take the others
    // with it (only matters for addresses added by hand beside ours).
    QFile promote(QStringLiteral("/proc/sys/net/ipv4/conf/%1/promote_secondaries").arg(iface));
    if (promote.open(QIODevice::WriteOnly))
        promote.write("1\n");
    return true;
}

bool SimAddressManager::acquire(uint32_t ip, QString* error)
{
    if (ip == 0)
        return true;
    int& users = m_users[ip];
    if (users++ > 0 || m_fd < 0)
        return true;
    const int rc = request(RTM_NEWADDR, ip);
    if (rc == 0) {
        m_added.insert(ip);
        return true;
    }
    if (rc == -EEXIST)
        return true;
    --users;
    *error = QStringLiteral("cannot add %1 to %2: %3")
                 .arg(QString::fromStdString(PelIpAddr(ip).toString()), m_iface, QString::fromLocal8Bit(strerror(-rc)));
    return false;
}

void SimAddressManager::release(uint32_t ip)
{
    auto it = m_users.find(ip);
    if (ip == 0 || it == m_users.end())
        return;
    // With two users the first release takes the count from 2 to 1 and stops here; the second
    // reaches 0 and goes on.
    if (--it.value() > 0)
        return;
    m_users.erase(it);
    if (m_added.remove(ip)) {
        const int rc = request(RTM_DELADDR, ip);
        // EADDRNOTAVAIL means the address has already gone, which is the result wanted.
        if (rc != 0 && rc != -EADDRNOTAVAIL)
            qWarning().noquote() << "recsim: cannot remove" << QString::fromStdString(PelIpAddr(ip).toString())
                                 << "from" << m_iface << ":" << strerror(-rc);
    }
}

void SimAddressManager::releaseAll()
{
    // Ignores the user counts and the kernel's answers. A release() that comes later finds no
    // entry and does nothing.
    for (uint32_t ip : qAsConst(m_added))
        request(RTM_DELADDR, ip);
    m_added.clear();
    m_users.clear();
}

bool SimAddressManager::isLocal(uint32_t ip)
{
    if ((ip >> 24) == 127)
        return true;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool found = false;
    for (ifaddrs* a = list; a && !found; a = a->ifa_next) {
        // getifaddrs() may list an interface without an address, so the pointer is tested before
        // the family.
        if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET)
            found = ntohl(reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr) == ip;
    }
    freeifaddrs(list);
    return found;
}

// One RTM_NEWADDR / RTM_DELADDR for ip/32, waiting for the kernel's answer.
// Returns 0 or a negative errno.
int SimAddressManager::request(int type, uint32_t ip)
{
    if (m_fd < 0)
        return -EBADF;
    struct
    {
        nlmsghdr header;
        ifaddrmsg message;
        char attributes[64];
    } req {};
    req.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifaddrmsg));
    req.header.nlmsg_type = static_cast<uint16_t>(type);
    req.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK;
    if (type == RTM_NEWADDR)
        req.header.nlmsg_flags |= NLM_F_CREATE | NLM_F_EXCL;
    req.header.nlmsg_seq = ++m_seq;
    req.message.ifa_family = AF_INET;
    req.message.ifa_prefixlen = 32;
    req.message.ifa_scope = RT_SCOPE_UNIVERSE;
    req.message.ifa_index = static_cast<unsigned>(m_ifindex);
    const uint32_t wire = htonl(ip);
    for (unsigned short kind : {IFA_LOCAL, IFA_ADDRESS}) {
        auto* attr = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&req) + NLMSG_ALIGN(req.header.nlmsg_len));
        attr->rta_type = kind;
        attr->rta_len = RTA_LENGTH(sizeof(wire));
        std::memcpy(RTA_DATA(attr), &wire, sizeof(wire));
        req.header.nlmsg_len = NLMSG_ALIGN(req.header.nlmsg_len) + RTA_ALIGN(attr->rta_len);
    }
    sockaddr_nl kernel {};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(m_fd, &req, req.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof(kernel)) < 0)
        return -errno;
    char answer[4096];
    for (;;) {
        const ssize_t n = ::recv(m_fd, answer, sizeof(answer), 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -errno;
        }
        int len = static_cast<int>(n);
        for (auto* h = reinterpret_cast<nlmsghdr*>(answer); NLMSG_OK(h, len); h = NLMSG_NEXT(h, len)) {
            if (h->nlmsg_seq != m_seq || h->nlmsg_type != NLMSG_ERROR)
                continue;
            return reinterpret_cast<nlmsgerr*>(NLMSG_DATA(h))->error;
        }
    }
}
