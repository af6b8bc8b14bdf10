#pragma once

#include <string>

// A blocking HTTP/1.1 client on one kept-open loopback connection, as a phone's browser keeps
// its connection to the venue's server: one request at a time, the answer read whole (by its
// Content-Length). A connection the server closed is opened again for the next request.
class WebClient {
public:
    struct Answer {
        int status = 0;
        std::string body;
    };

    explicit WebClient(int port);
    ~WebClient();
    WebClient(const WebClient&) = delete;
    WebClient& operator=(const WebClient&) = delete;

    // Throws std::runtime_error when the server cannot be reached or the answer is cut off.
    Answer Request(const std::string& method, const std::string& path, const std::string& headers,
                   const std::string& body = {});

private:
    void Open();
    void Close();
    bool SendAll(const std::string& bytes);
    bool ReadAnswer(Answer& answer);

    int port_;
    int fd_ = -1;
    bool keepOpen_ = true;
    std::string pending_; // bytes read past the previous answer
};
