// Runs the table of cases through window.stagraCook in the page and writes, for each, the output
// as the test hosts print it (the names, then one line per sample of each channel's bits in
// hexadecimal) into the page, where the test reads it back.
"use strict";

window.stagraReady.then(() => {
  const cases = JSON.parse(document.getElementById("stagra-cases").textContent);
  // JSON holds no NaN or infinities: the table writes them as text.
  const special = { NaN: NaN, Infinity: Infinity, "-Infinity": -Infinity };
  const revived = (value) => (typeof value === "string" && value in special ? special[value] : value);
  const hex = (value) => {
    const bits = new Uint32Array(new Float32Array([value]).buffer)[0];
    return bits.toString(16).padStart(8, "0");
  };
  const results = {};
  for (const { name, spec } of cases) {
    for (const key of Object.keys(spec)) if (key !== "inputs") spec[key] = revived(spec[key]);
    for (const channels of Object.values(spec.inputs || {}))
      channels.forEach((channel, c) => (channels[c] = channel.map(revived)));
    try {
      const channels = window.stagraCook(spec);
      const lines = [channels.names.join(",")];
      const samples = channels.length > 0 ? channels[0].length : 0;
      for (let i = 0; i < samples; ++i) lines.push(channels.map((channel) => hex(channel[i])).join(","));
      results[name] = { output: lines.join("\n") + "\n" };
    } catch (error) {
      results[name] = { error: String(error && error.message) };
    }
  }
  // Specs that must be refused, each with words its error must hold.
  const refused = [
    [null, "must be an object"],
    [{ Edge: 0.5, Nsample: 8 }, "unknown key 'Nsample'"],
    [{ Outputformat: "Sideways" }, "has no item 'Sideways'"],
    [{ Outputformat: 2 }, "has no item 2"],
    [{ Edge: [1] }, "Edge must be a number or text"],
    [{ Edge: "wide" }, "takes a number, not 'wide'"],
    [{ cooks: 0 }, "cooks must be a whole number"],
    [{ cooks: 1.5 }, "cooks must be a whole number"],
    [{ inputs: [[0.5]] }, "inputs must be an object"],
    [{ inputs: { 0: [0.5] } }, 'inputs["0"] must be an array of channels'],
    [{ inputs: { 0: [["0.5"]] } }, 'inputs["0"] must be an array of channels'],
    [{ inputs: { 1: [[0.1, 0.2], [0.3]] } }, "input 1 has channels of unequal length"],
    [{ inputs: { 3: [[0.5]] } }, "input 3 is out of range"],
    [{ inputs: { x: [[0.5]] } }, "'x' is not an input index"],
  ];
  refused.forEach(([spec, words], k) => {
    let message = "no error";
    try {
      window.stagraCook(spec);
    } catch (error) {
      message = String(error && error.message);
    }
    results[`refused_${k}`] = message.startsWith("stagraCook: ") && message.includes(words)
      ? { refused: true }
      : { error: `${JSON.stringify(spec)} gave '${message}', not an error with '${words}'` };
  });
  const pre = document.createElement("pre");
  pre.id = "stagra-results";
  pre.textContent = JSON.stringify(results);
  document.body.append(pre);
});
