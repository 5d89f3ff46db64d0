#pragma once
// Unary calls whose messages nest as deep as the store's documents do. gRPC's generated code parses with
// protobuf's default limit of 100 nested messages, which a document nested 33 levels deep already passes
// (a level of value costs three messages); these calls carry their messages as bytes and parse them with
// room for kMaxMessageDepth (record_codec.h), and a message nested deeper, or one that does not parse, fails
// "invalid-argument" instead of gRPC's "internal". Included by the server's and the desktop's protocol code
// only.

#include <grpcpp/channel.h>
#include <grpcpp/client_context.h>
#include <grpcpp/impl/service_type.h>
#include <grpcpp/server_context.h>
#include <grpcpp/support/byte_buffer.h>

#include <google/protobuf/message_lite.h>
#include <functional>
#include <list>
#include <string>

#include "platform/cloud/rpc/rpc_status.h"

namespace platform::cloud::rpc {

// False when the bytes are no such message or nest deeper than kMaxMessageDepth.
bool parseMessage(const grpc::ByteBuffer& buffer, google::protobuf::MessageLite& message);
grpc::ByteBuffer serializeMessage(const google::protobuf::MessageLite& message);

// "/torvel.rpc.Documents/Commit" for ("torvel.rpc.Documents", "Commit").
std::string methodPath(const std::string& service, const std::string& method);

// One unary call of `method` (as methodPath() names it); `reply` is parsed as parseMessage() parses.
grpc::Status callUnary(grpc::Channel& channel, const std::string& method, grpc::ClientContext& context,
                       const google::protobuf::MessageLite& request, google::protobuf::MessageLite& reply);

// A service whose unary methods parse their requests as parseMessage() does.
class DeepUnaryService : public grpc::Service {
  protected:
    template <typename Request, typename Reply>
    void addUnary(const std::string& method,
                  std::function<grpc::Status(grpc::ServerContext&, const Request&, Reply&)> handler) {
        addRaw(method, [handler = std::move(handler)](grpc::ServerContext& context,
                                                      const grpc::ByteBuffer& in, grpc::ByteBuffer& out) {
            Request request;
            if (!parseMessage(in, request))
                return toStatus("invalid-argument", "The request does not parse, or nests too deep.");
            Reply reply;
            grpc::Status status = handler(context, request, reply);
            if (status.ok())
                out = serializeMessage(reply);
            return status;
        });
    }

  private:
    using RawHandler =
        std::function<grpc::Status(grpc::ServerContext&, const grpc::ByteBuffer&, grpc::ByteBuffer&)>;
    void addRaw(const std::string& method, RawHandler handler);

    std::list<std::string> m_methods;  // the names gRPC keeps pointers to
};

}  // namespace platform::cloud::rpc
