// Drives `PROGRAM --debug-adapter` with the DAP client of
// @vscode/debugadapter-testsupport: breakpoints, the stack, variables,
// stepping across call and callfile, setVariable, pause and disconnect, the
// exception breakpoint before error boxes; then bad input through a raw pipe. Usage: node dap_client.js PROGRAM GAME SOURCES BROKEN_GAME
'use strict';
const assert = require('assert');
const path = require('path');
const cp = require('child_process');
const { DebugClient } = require('@vscode/debugadapter-testsupport');

const [program, game, sources, brokenGame] = process.argv.slice(2);
const start = path.join(sources, 'START.vsc');
const sub = path.join(sources, 'SUB.vsc');
const launchArgs = { game, headless: true, sources, args: ['--max-ms', '4000000000'] };

function client() {
  const dc = new DebugClient(program, '--debug-adapter', 'velka', undefined, !!process.env.DAP_STDERR);
  dc.defaultTimeout = 10000;
  return dc;
}

async function top(dc) {
  const st = await dc.stackTraceRequest({ threadId: 1 });
  return st.body.stackFrames;
}

async function stepTo(dc, request, file, line) {
  const stopped = dc.waitForEvent('stopped');
  await request({ threadId: 1 });
  assert.equal((await stopped).body.reason, 'step');
  const frames = await top(dc);
  assert.equal(path.basename(frames[0].source.path), file, `${request.name} lands in ${file}`);
  assert.equal(frames[0].line, line, `${request.name} lands on line ${line}`);
  return frames;
}

async function variable(dc, scopeIndex, name) {
  const scopes = await dc.scopesRequest({ frameId: 1 });
  const ref = scopes.body.scopes[scopeIndex].variablesReference;
  const vars = await dc.variablesRequest({ variablesReference: ref });
  return vars.body.variables.find(v => v.name === name).value;
}

async function exitOf(dc) {
  const proc = dc._adapterProcess;
  if (proc.exitCode !== null) return proc.exitCode;
  return new Promise(resolve => proc.on('exit', code => resolve(code)));
}

// A breakpoint on a blank line moves to the next instruction; stepping over a
// call, into a callfile and a call, out again; setVariable changes the branch;
// pause, and disconnect while the game runs.
async function session() {
  const dc = client();
  await dc.start();
  try {
    await dc.hitBreakpoint(launchArgs, { path: start, line: 5 }, { path: start, line: 6 }, { path: start, line: 6 });
    let frames = await top(dc);
    assert.equal(frames.length, 1);
    assert.equal(frames[0].name, 'START.SNR');

    await stepTo(dc, r => dc.nextRequest(r), 'START.vsc', 7);
    assert.equal(await variable(dc, 0, 'v[1]'), '5');
    await stepTo(dc, r => dc.nextRequest(r), 'START.vsc', 8);
    assert.equal(await variable(dc, 1, 'f[3]'), '1');
    await stepTo(dc, r => dc.nextRequest(r), 'START.vsc', 9);
    assert.equal(await variable(dc, 2, 's[0]'), '"hello"');

    // Over the call: it comes back, having run.
    await stepTo(dc, r => dc.nextRequest(r), 'START.vsc', 10);
    assert.equal(await variable(dc, 0, 'v[1]'), '7');
    // Into the callfile, where the stack shows both scripts.
    frames = await stepTo(dc, r => dc.stepInRequest(r), 'SUB.vsc', 2);
    assert.deepEqual(frames.map(f => [path.basename(f.source.path), f.line]), [['SUB.vsc', 2], ['START.vsc', 10]]);
    await stepTo(dc, r => dc.nextRequest(r), 'SUB.vsc', 3);
    await stepTo(dc, r => dc.stepOutRequest(r), 'START.vsc', 11);
    assert.equal(await variable(dc, 0, 'v[3]'), '7');
    // Into the call, to the label's first instruction, and out.
    frames = await stepTo(dc, r => dc.stepInRequest(r), 'START.vsc', 23);
    assert.equal(frames.length, 2);
    assert.match(frames[0].name, /^START\.SNR twice$/);
    await stepTo(dc, r => dc.stepOutRequest(r), 'START.vsc', 12);

    // v[1] = 99 takes the other branch.
    const ints = (await dc.scopesRequest({ frameId: 1 })).body.scopes[0].variablesReference;
    const set = await dc.setVariableRequest({ variablesReference: ints, name: 'v[1]', value: '99' });
    assert.equal(set.body.value, '99');
    const bps = await dc.setBreakpointsRequest({ source: { path: start }, breakpoints: [{ line: 13 }, { line: 16 }] });
    assert.deepEqual(bps.body.breakpoints.map(b => [b.verified, b.line]), [[true, 13], [true, 16]]);
    await Promise.all([dc.continueRequest({ threadId: 1 }), dc.assertStoppedLocation('breakpoint', { path: start, line: 16 })]);

    // Pause stops the running game (here in its timer loop); disconnect
    // while it runs ends the game and the program.
    await dc.setBreakpointsRequest({ source: { path: start }, breakpoints: [] });
    await dc.continueRequest({ threadId: 1 });
    await new Promise(resolve => setTimeout(resolve, 200));
    const paused = dc.waitForEvent('stopped');
    await dc.pauseRequest({ threadId: 1 });
    assert.equal((await paused).body.reason, 'pause');
    assert.ok([18, 19, 20].includes((await top(dc))[0].line), 'paused in the loop');
    await dc.continueRequest({ threadId: 1 });
    await new Promise(resolve => setTimeout(resolve, 200));
    await dc.disconnectRequest({});
    assert.equal(await exitOf(dc), 0);
  } finally {
    dc.stopAdapter();
  }
}

// A label breakpoint by number, requests out of order, and a game run to its end.
async function labelsAndEnd() {
  const dc = client();
  await dc.start();
  try {
    const early = await dc.threadsRequest().then(() => null, e => e);
    assert.match(String(early && early.message), /initialize first/);
    await dc.initializeRequest();
    const noGame = await dc.launchRequest({ game: path.join(game, 'none') }).then(() => null, e => e);
    assert.match(String(noGame && noGame.message), /game folder/);
    const initialized = dc.waitForEvent('initialized');
    await dc.launchRequest(launchArgs);
    await initialized;
    const fb = await dc.setFunctionBreakpointsRequest({ breakpoints: [{ name: 'START:twice' }, { name: 'START:nowhere' }] });
    assert.deepEqual(fb.body.breakpoints.map(b => b.verified), [true, false]);
    const hit = dc.assertStoppedLocation('breakpoint', { path: start, line: 23 });
    await dc.configurationDoneRequest();
    await hit;
    // The same label by number, hit again by the second call.
    const numbered = await dc.setFunctionBreakpointsRequest({ breakpoints: [{ name: 'START.SNR:#2' }] });
    assert.equal(numbered.body.breakpoints[0].verified, true);
    await Promise.all([dc.continueRequest({ threadId: 1 }), dc.assertStoppedLocation('breakpoint', { path: start, line: 23 })]);
    const notStopped = dc.waitForEvent('terminated');
    const exited = dc.waitForEvent('exited');
    await dc.setFunctionBreakpointsRequest({ breakpoints: [] });
    await dc.continueRequest({ threadId: 1 });
    assert.equal((await exited).body.exitCode, 0);
    await notStopped;
    const late = await dc.nextRequest({ threadId: 1 }).then(() => null, e => e);
    assert.ok(late, 'a step after the end is refused');
  } finally {
    dc.stopAdapter();
  }
}

// The exception breakpoint stops before each error box of the game that
// loads a missing picture: the picture's box, then the command's.
async function errorBoxes() {
  const dc = client();
  await dc.start();
  let stderr = '';
  dc._adapterProcess.stderr.on('data', d => { stderr += d; });
  try {
    const init = await dc.initializeRequest();
    assert.equal(init.body.exceptionBreakpointFilters[0].filter, 'errors');
    const initialized = dc.waitForEvent('initialized');
    await dc.launchRequest({ game: brokenGame, headless: true });
    await initialized;
    await dc.setExceptionBreakpointsRequest({ filters: ['errors'] });
    let stopped = dc.waitForEvent('stopped');
    await dc.configurationDoneRequest();
    const codes = ['00040001', '01010101'];
    // Listened for before the last continue: the event may come in the same
    // read as that request's response, and an event nobody listens for yet is lost.
    let exited;
    for (const code of codes) {
      const e = await stopped;
      assert.equal(e.body.reason, 'exception');
      assert.match(e.body.description, new RegExp(`ErrorCode ${code}`));
      assert.ok(!stderr.includes(`ErrorCode ${code}`), 'the box is not shown yet');
      const frames = await top(dc);
      assert.equal(frames[0].line, 3, 'stopped at img.load');
      if (code !== codes[codes.length - 1])
        stopped = dc.waitForEvent('stopped');
      else
        exited = dc.waitForEvent('exited');
      await dc.continueRequest({ threadId: 1 });
    }
    assert.equal((await exited).body.exitCode, 2);
    const closed = new Promise(resolve => dc._adapterProcess.on('close', resolve));
    await dc.disconnectRequest({});
    await closed;  // all of standard error is read
    assert.match(stderr, /ErrorCode 00040001[^]*ErrorCode 01010101/);
  } finally {
    dc.stopAdapter();
  }
}

// Bad frames and bad requests over a raw pipe: each gets an error response,
// and the session goes on; the game's error boxes (printed on standard output
// by the headless runner) never reach the protocol stream.
async function badInput() {
  const proc = cp.spawn(program, ['--debug-adapter']);
  let out = Buffer.alloc(0);
  proc.stdout.on('data', d => { out = Buffer.concat([out, d]); });
  const send = text => proc.stdin.write(text);
  const frame = obj => { const b = Buffer.from(JSON.stringify(obj)); return `Content-Length: ${b.length}\r\n\r\n${b}`; };
  send('Content-Length: 5\r\n\r\n{oops');
  send(`Content-Length: ${5 << 20}\r\n\r\n${'x'.repeat(5 << 20)}`);  // over the 4 MiB limit
  send('X-Other: 1\r\n\r\n');
  send(frame({ seq: 1, type: 'request', command: 'frobnicate' }));
  send(frame({ seq: 2, type: 'request', command: 'initialize', arguments: {} }));
  send(frame({ seq: 3, type: 'request', command: 'frobnicate' }));
  send(frame({ seq: 4, type: 'request', command: 'launch', arguments: { game: brokenGame, args: 7 } }));
  send(frame({ seq: 5, type: 'request', command: 'launch', arguments: { game: brokenGame } }));
  send(frame({ seq: 6, type: 'request', command: 'configurationDone' }));
  // Once the game has ended, the end of input ends the session.
  const code = await new Promise(resolve => {
    proc.on('exit', c => resolve(c));
    proc.stdout.on('data', () => { if (out.includes('"event":"exited"')) proc.stdin.end(); });
  });
  // Every byte is a frame.
  const messages = [];
  let rest = out;
  while (rest.length) {
    const m = /^Content-Length: (\d+)\r\n\r\n/.exec(rest.toString('latin1'));
    assert.ok(m, 'stdout holds nothing but frames: ' + rest.toString().slice(0, 80));
    const n = Number(m[1]);
    messages.push(JSON.parse(rest.subarray(m[0].length, m[0].length + n).toString()));
    rest = rest.subarray(m[0].length + n);
  }
  const responses = messages.filter(m => m.type === 'response');
  assert.deepEqual(responses.map(r => [r.request_seq, r.success]),
                   [[0, false], [0, false], [0, false], [1, false], [2, true], [3, false], [4, false], [5, true], [6, true]]);
  assert.match(responses[1].message, /over the limit/);
  assert.match(responses[5].message, /unknown request/);
  const exited = messages.find(m => m.event === 'exited');
  assert.equal(exited.body.exitCode, 2, 'the error box is the game\'s exit status');
  assert.equal(code, 2);
}

(async () => {
  for (const [name, test] of [['session', session], ['labelsAndEnd', labelsAndEnd], ['errorBoxes', errorBoxes],
                              ['badInput', badInput]]) {
    try {
      await test();
      console.log(`ok ${name}`);
    } catch (e) {
      console.log(`FAILED ${name}: ${e.stack || e}`);
      process.exitCode = 1;
    }
  }
})();
