// Node's streams, which JSZip asks for only to offer Node streams: none in
// a browser (JSZip then says it has no Node stream support).
module.exports = {};
