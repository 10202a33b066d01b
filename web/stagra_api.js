// The module's C functions as a small host in script: nodes of the linked-in plug-in, the input
// text format, and the scripting interface window.stagraReady and window.stagraCook(spec).
"use strict";

// One reference-host node. Every call that can fail throws an Error with the host's message.
class StagraNode {
  constructor(module) {
    this.module = module;
    this.pointer = module._stagra_node_new();
    if (this.pointer === 0) throw new Error(stagraLastError(module));
  }

  delete() {
    this.module._stagra_node_delete(this.pointer);
    this.pointer = 0;
  }

  parameters() {
    return JSON.parse(this.module.UTF8ToString(this.module._stagra_parameters(this.pointer)));
  }

  // A number as a host sets it (held at the declared clamps), or text as the command's --par
  // reads it: a number, or a menu item's name or index.
  setParameter(name, value) {
    const m = this.module;
    const done = withStrings(m, [name, typeof value === "string" ? value : ""], ([n, text]) =>
      typeof value === "string"
        ? m._stagra_set_text(this.pointer, n, text)
        : m._stagra_set_number(this.pointer, n, value),
    );
    if (!done) throw new Error(stagraLastError(m));
  }

  // `channels`: arrays of numbers, each as long as the others, rounded to floats as the host does.
  wire(index, channels) {
    const m = this.module;
    const samples = channels.length > 0 ? channels[0].length : 0;
    // The module takes channel after channel of one length, so unequal ones are refused here.
    if (channels.some((channel) => channel.length !== samples))
      throw new Error(`input ${index} has channels of unequal length`);
    const count = channels.reduce((sum, channel) => sum + channel.length, 0);
    const data = m._malloc(Math.max(4, count * 4));
    if (data === 0) throw new Error("out of memory");
    try {
      const heap = new Float32Array(m.HEAPF32.buffer, data, count);
      let at = 0;
      for (const channel of channels) {
        heap.set(channel, at);
        at += channel.length;
      }
      if (!m._stagra_wire(this.pointer, index, data, channels.length, samples))
        throw new Error(stagraLastError(m));
    } finally {
      m._free(data);
    }
  }

  unwire(index) {
    this.module._stagra_unwire(this.pointer, index);
  }

  // One cook in the host's order of calls; the output as Float32Arrays, copied out of the module.
  cook() {
    const m = this.module;
    if (!m._stagra_cook(this.pointer)) throw new Error(stagraLastError(m));
    const channels = m._stagra_output_channels(this.pointer);
    const samples = m._stagra_output_samples(this.pointer);
    const data = m._stagra_output_data(this.pointer);
    const result = [];
    const names = [];
    for (let c = 0; c < channels; ++c) {
      result.push(new Float32Array(m.HEAPF32.buffer, data + c * samples * 4, samples).slice());
      names.push(m.UTF8ToString(m._stagra_output_name(this.pointer, c)));
    }
    Object.defineProperty(result, "names", { value: names });
    return result;
  }
}

function stagraLastError(module) {
  return module.UTF8ToString(module._stagra_last_error());
}

// Calls `body` with the given strings copied into the module, and frees them after.
function withStrings(module, strings, body) {
  const pointers = strings.map((text) => {
    const size = module.lengthBytesUTF8(text) + 1;
    const pointer = module._malloc(size);
    if (pointer === 0) throw new Error("out of memory");
    module.stringToUTF8(text, pointer, size);
    return pointer;
  });
  try {
    return body(pointers);
  } finally {
    pointers.forEach((pointer) => module._free(pointer));
  }
}

// Inline numbers as the command reads them (',' between samples, ';' between channels), with
// its messages, which start with `sourceName`. Returns arrays of floats; throws on bad text.
function stagraParseInline(module, text, sourceName) {
  if (!withStrings(module, [text, sourceName], ([t, s]) => module._stagra_parse_inline(t, s)))
    throw new Error(stagraLastError(module));
  const channels = module._stagra_parsed_channels();
  const samples = module._stagra_parsed_samples();
  const data = module._stagra_parsed_data();
  const result = [];
  for (let c = 0; c < channels; ++c)
    result.push(new Float32Array(module.HEAPF32.buffer, data + c * samples * 4, samples).slice());
  return result;
}

// The scripting interface. A spec names parameters as the plug-in declares them, `cooks` (1 by
// default) and `inputs`, an object from input index to channels of numbers; an input left out is
// not wired. The result is the last cook's channels, each a Float32Array.
function stagraCookWith(module, spec) {
  const fail = (message) => {
    throw new Error(`stagraCook: ${message}`);
  };
  if (typeof spec !== "object" || spec === null || Array.isArray(spec))
    fail("the spec must be an object such as {Edge: 0.5, Nsamples: 8, inputs: {0: [[0.25]]}}");
  const node = new StagraNode(module);
  try {
    const declared = node.parameters().map((parameter) => parameter.name);
    const known = [...declared, "cooks", "inputs"];
    for (const key of Object.keys(spec))
      if (!known.includes(key)) fail(`unknown key '${key}'; a spec takes ${known.join(", ")}`);
    for (const name of declared) {
      if (!(name in spec)) continue;
      const value = spec[name];
      if (typeof value !== "number" && typeof value !== "string")
        fail(`${name} must be a number or text, not ${describe(value)}`);
      try {
        node.setParameter(name, value);
      } catch (error) {
        fail(error.message);
      }
    }
    const cooks = "cooks" in spec ? spec.cooks : 1;
    if (!Number.isSafeInteger(cooks) || cooks < 1)
      fail(`cooks must be a whole number of at least 1, not ${describe(cooks)}`);
    const inputs = "inputs" in spec ? spec.inputs : {};
    if (typeof inputs !== "object" || inputs === null || Array.isArray(inputs))
      fail('inputs must be an object such as {"0": [[0.25]]}');
    for (const [key, channels] of Object.entries(inputs)) {
      if (!/^(0|[1-9][0-9]*)$/.test(key)) fail(`inputs: '${key}' is not an input index`);
      const isChannel = (channel) =>
        (Array.isArray(channel) || channel instanceof Float32Array || channel instanceof Float64Array) &&
        Array.prototype.every.call(channel, (value) => typeof value === "number");
      if (!Array.isArray(channels) || !channels.every(isChannel))
        fail(`inputs["${key}"] must be an array of channels, each an array of numbers`);
      try {
        node.wire(Number(key), channels);
      } catch (error) {
        fail(error.message);
      }
    }
    let output = [];
    for (let k = 0; k < cooks; ++k) {
      try {
        output = node.cook();
      } catch (error) {
        fail(`cook ${k + 1}: ${error.message}`);
      }
    }
    return output;
  } finally {
    node.delete();
  }
}

function describe(value) {
  if (typeof value === "string") return `'${value}'`;
  if (Array.isArray(value)) return "an array";
  if (value === null) return "null";
  return typeof value === "object" ? "an object" : String(value);
}

window.stagraCook = () => {
  throw new Error("stagraCook: the module is still loading; await window.stagraReady first");
};
window.stagraReady = createStagraModule().then((module) => {
  window.stagraCook = (spec) => stagraCookWith(module, spec);
  return module;
});
