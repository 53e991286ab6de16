// An official MCP TypeScript SDK's client against the program's server:
// connects over stdio, lists the tools, calls one, and prints one JSON line
// with what it saw. Run by mcp_sdk_test.cpp from the folder the SDK was
// installed into; the same script serves both lines of the SDK:
//   - "@modelcontextprotocol/client" (2.x), which probes with server/discover
//     and speaks the stateless revision when the server does;
//   - "@modelcontextprotocol/sdk" (1.x), which opens with initialize.
//
//   node client.mjs <client|sdk> <program> <tool> <arguments as JSON>
const [line, program, tool, argumentsJson] = process.argv.slice(2);
const modern = line === "client";
const { Client } = await import(modern ? "@modelcontextprotocol/client" : "@modelcontextprotocol/sdk/client/index.js");
const { StdioClientTransport } = await import(
  modern ? "@modelcontextprotocol/client/stdio" : "@modelcontextprotocol/sdk/client/stdio.js"
);

// The SDK passes a child only a few variables unless told otherwise; the test
// hands the server its private home and the fixture credentials this way.
const transport = new StdioClientTransport({ command: program, args: ["mcp"], env: process.env, stderr: "inherit" });
const options = modern ? { versionNegotiation: { mode: "auto" } } : {};
const client = new Client({ name: "ostrel-sdk-test", version: "1.0.0" }, options);
await client.connect(transport);
const listed = await client.listTools();
const result = await client.callTool({ name: tool, arguments: JSON.parse(argumentsJson) });
console.log(
  JSON.stringify({
    // The 1.x line does not say; its handshake is initialize.
    version: client.getNegotiatedProtocolVersion?.() ?? null,
    server: client.getServerVersion(),
    tools: listed.tools.map((t) => t.name),
    result,
  }),
);
await client.close();
