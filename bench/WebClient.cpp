#include "WebClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

WebClient::WebClient(int port)
    : port_(port)
{
}

WebClient::~WebClient()
{
    Close();
}

void WebClient::Open()
{
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        const std::string problem = std::strerror(errno);
        Close();
        throw std::runtime_error("connect: " + problem);
    }
    const int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    timeval bound{10, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    pending_.clear();
}

void WebClient::Close()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

bool WebClient::SendAll(const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += std::size_t(n);
    }
    return true;
}

namespace {
// The value of a header line (case-insensitive name), or empty.
std::string HeaderValue(const std::string& head, const char* name)
{
    const std::size_t length = std::strlen(name);
    for (std::size_t at = head.find("\r\n"); at != std::string::npos;
         at = head.find("\r\n", at + 2)) {
        const std::size_t line = at + 2;
        if (head.size() >= line + length + 1 &&
            strncasecmp(head.c_str() + line, name, length) == 0 && head[line + length] == ':') {
            std::size_t begin = line + length + 1;
            while (begin < head.size() && head[begin] == ' ')
                ++begin;
            return head.substr(begin, head.find("\r\n", begin) - begin);
        }
    }
    return {};
}
} // namespace

bool WebClient::ReadAnswer(Answer& answer)
{
    char buffer[16384];
    std::size_t headEnd;
    while ((headEnd = pending_.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        pending_.append(buffer, std::size_t(n));
    }
    const std::string head = pending_.substr(0, headEnd);
    answer.status = std::atoi(head.c_str() + head.find(' ') + 1);
    const std::string length = HeaderValue(head, "Content-Length");
    if (length.empty())
        throw std::runtime_error("an answer without Content-Length");
    const std::size_t bodyLength = std::stoul(length);
    keepOpen_ = strcasecmp(HeaderValue(head, "Connection").c_str(), "close") != 0;
    const std::size_t total = headEnd + 4 + bodyLength;
    while (pending_.size() < total) {
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        pending_.append(buffer, std::size_t(n));
    }
    answer.body = pending_.substr(headEnd + 4, bodyLength);
    pending_.erase(0, total);
    return true;
}

WebClient::Answer WebClient::Request(const std::string& method, const std::string& path,
                                     const std::string& headers, const std::string& body)
{
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers;
    if (!body.empty() || method == "POST")
        request +=
            "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\n";
    request += "\r\n" + body;
    // A kept connection the server has closed meanwhile fails at once: one retry on a new one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool wasOpen = fd_ >= 0;
        if (!wasOpen)
            Open();
        Answer answer;
        if (SendAll(request) && ReadAnswer(answer)) {
            if (!keepOpen_)
                Close();
            return answer;
        }
        Close();
        if (!wasOpen)
            break;
    }
    throw std::runtime_error("the server closed the connection before its answer");
}
