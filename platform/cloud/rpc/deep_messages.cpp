/*
 * Unary calls carried as raw byte buffers, so that messages are parsed under kMaxMessageDepth
 * instead of gRPC's generated parsing. callUnary() serializes the request, makes gRPC's blocking
 * unary call on the method path, and parses the reply with parseMessage(). On the server,
 * DeepUnaryService registers byte-buffer handlers through addRaw(), which addUnary() wraps with
 * the same parsing and serialization.
 */
#include "platform/cloud/rpc/deep_messages.h"

#include <grpcpp/impl/client_unary_call.h>
#include <grpcpp/impl/rpc_service_method.h>
#include <grpcpp/support/method_handler.h>
#include <grpcpp/support/proto_buffer_reader.h>

#include <google/protobuf/io/coded_stream.h>

#include "platform/cloud/rpc/record_codec.h"

namespace platform::cloud::rpc {

bool parseMessage(const grpc::ByteBuffer& buffer, google::protobuf::MessageLite& message) {
    grpc::ByteBuffer copy(buffer);  // shares the slices; the reader needs a buffer it may read on
    grpc::ProtoBufferReader reader(&copy);
    // A buffer the reader cannot open counts as a message that does not parse.
    if (!reader.status().ok())
        return false;
    google::protobuf::io::CodedInputStream input(&reader);
    input.SetRecursionLimit(kMaxMessageDepth);
    // Parsing also has to end at the end of the input rather than at an end-group tag.
    return message.ParseFromCodedStream(&input) && input.ConsumedEntireMessage();
}

grpc::ByteBuffer serializeMessage(const google::protobuf::MessageLite& message) {
    // The whole message goes into a single slice.
    grpc::Slice slice(message.SerializeAsString());
    return grpc::ByteBuffer(&slice, 1);
}

std::string methodPath(const std::string& service, const std::string& method) {
    return "/" + service + "/" + method;
}

grpc::Status callUnary(grpc::Channel& channel, const std::string& method, grpc::ClientContext& context,
                       const google::protobuf::MessageLite& request, google::protobuf::MessageLite& reply) {
    grpc::ByteBuffer in = serializeMessage(request);
    grpc::ByteBuffer out;
    grpc::Status status = grpc::internal::BlockingUnaryCall<grpc::ByteBuffer, grpc::ByteBuffer>(
        &channel, grpc::internal::RpcMethod(method.c_str(), grpc::internal::RpcMethod::NORMAL_RPC), &context,
        in, &out);
    if (!status.ok())
        return status;
    // An OK status whose reply cannot be parsed is turned into "data-loss".
    if (!parseMessage(out, reply))
        return toStatus("data-loss", "The server's answer does not parse.");
    return status;
}

void DeepUnaryService::addRaw(const std::string& method, RawHandler handler) {
    // The names are kept in a std::list because its elements never move, so each c_str() stays
    // valid as more methods are added.
    const char* name = m_methods.emplace_back(method).c_str();
    // The service pointer that gRPC passes is ignored; only the context and the two buffers reach
    // the raw handler.
    AddMethod(new grpc::internal::RpcServiceMethod(
        name, grpc::internal::RpcMethod::NORMAL_RPC,
        new grpc::internal::RpcMethodHandler<DeepUnaryService, grpc::ByteBuffer, grpc::ByteBuffer>(
            [handler = std::move(handler)](DeepUnaryService*, grpc::ServerContext* context,
                                           const grpc::ByteBuffer* in,
                                           grpc::ByteBuffer* out) { return handler(*context, *in, *out); },
            this)));
}

}  // namespace platform::cloud::rpc
