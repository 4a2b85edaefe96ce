'use strict';
// An office site on loopback for the deployment test and the benchmark: the repository's nginx
// site (deploy/nginx) with its addresses pointed at free loopback ports and a certificate made
// here, in front of yanming-ocr instances started with desk keys. Everything lives in one
// temporary folder; nginx and the instances are stopped by their process ids.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const net = require('node:net');
const https = require('node:https');
const http = require('node:http');
const crypto = require('node:crypto');
const { spawn, execFileSync } = require('node:child_process');
const { newDesk, hashSecret } = require('../src/desks');

const SITE = path.join(__dirname, '..', '..', 'deploy', 'nginx', 'yanming-ocr.conf');
const MAIN = path.join(__dirname, '..', 'src', 'main.js');

const freePort = () =>
  new Promise((resolve, reject) => {
    const s = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
    s.on('error', reject);
  });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function findNginx() {
  for (const p of ['/usr/sbin/nginx', '/usr/local/sbin/nginx', '/usr/bin/nginx']) if (fs.existsSync(p)) return p;
  throw new Error('nginx is not installed (scripts/setup installs it)');
}

function makeCertificate(dir) {
  const crt = path.join(dir, 'site.crt');
  const key = path.join(dir, 'site.key');
  execFileSync(
    'openssl',
    [
      'req',
      '-x509',
      '-newkey',
      'ec',
      '-pkeyopt',
      'ec_paramgen_curve:prime256v1',
      '-nodes',
      '-days',
      '1',
      '-subj',
      '/CN=127.0.0.1',
      '-addext',
      'subjectAltName=IP:127.0.0.1',
      '-keyout',
      key,
      '-out',
      crt,
    ],
    { stdio: 'ignore' },
  );
  return { crt, key, ca: fs.readFileSync(crt) };
}

// The repository's site with this machine's places put in. Every replacement must apply, so the
// test cannot drift away from the file it claims to test.
function siteFor(text, { upstreams, port, cert, accessLog, rates = {} }) {
  const replace = (re, by) => {
    if (!re.test(text)) throw new Error(`the nginx site has no ${re}`);
    text = text.replace(re, by);
  };
  const servers = upstreams.map((p) => `    server 127.0.0.1:${p} max_fails=2 fail_timeout=10s;`).join('\n');
  replace(/^ {4}server 127\.0\.0\.1:\d+ max_fails.*\n(?: {4}server 127\.0\.0\.1:\d+ max_fails.*\n)*/m, `${servers}\n`);
  replace(/^ {4}listen 443 ssl;\n {4}listen \[::\]:443 ssl;$/m, `    listen 127.0.0.1:${port} ssl;`);
  replace(/ssl_certificate \S+;/, `ssl_certificate ${cert.crt};`);
  replace(/ssl_certificate_key \S+;/, `ssl_certificate_key ${cert.key};`);
  replace(/access_log \/var\/log\/nginx\/\S+ yanming_ocr;/, `access_log ${accessLog} yanming_ocr;`);
  for (const [zone, rate] of Object.entries(rates)) replace(new RegExp(`(zone=${zone}:\\w+ rate=)\\S+;`), `$1${rate};`);
  return text;
}

function nginxMain(dir, site) {
  const t = (n) => path.join(dir, n);
  // As root nginx would hand its workers to "nobody", who cannot enter this private folder.
  const user = process.getuid && process.getuid() === 0 ? 'user root;\n' : '';
  return `${user}worker_processes 2;
pid ${t('nginx.pid')};
error_log ${t('error.log')} warn;
daemon off;
events { worker_connections 256; }
http {
    client_body_temp_path ${t('body')};
    proxy_temp_path ${t('proxy')};
    fastcgi_temp_path ${t('fastcgi')};
    uwsgi_temp_path ${t('uwsgi')};
    scgi_temp_path ${t('scgi')};
${site}
}
`;
}

// One line of the instance's standard error a time, kept for the test to read.
function startInstance(port, desksFile, keyFile, { cpu } = {}) {
  const argv = [MAIN, '--listen', `127.0.0.1:${port}`, '--desks', desksFile, '--signing-key', keyFile];
  const child =
    cpu === undefined
      ? spawn(process.execPath, argv, { stdio: ['ignore', 'ignore', 'pipe'] })
      : spawn('taskset', ['-c', String(cpu), process.execPath, ...argv], { stdio: ['ignore', 'ignore', 'pipe'] });
  const inst = {
    port,
    child,
    stderr: '',
    exited: new Promise((r) => child.on('exit', (code, signal) => r({ code, signal }))),
  };
  child.stderr.on('data', (d) => {
    inst.stderr += d;
  });
  inst.log = () =>
    inst.stderr
      .split('\n')
      .filter(Boolean)
      .map((l) => {
        try {
          return JSON.parse(l);
        } catch {
          return { text: l };
        }
      });
  return inst;
}

function getLocal(port, p) {
  return new Promise((resolve) => {
    http
      .get({ host: '127.0.0.1', port, path: p, agent: false }, (res) => {
        res.resume();
        resolve(res.statusCode);
      })
      .on('error', () => resolve(0));
  });
}

async function waitFor(what, check, ms = 60000) {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    if (await check()) return;
    await sleep(50);
  }
  throw new Error(`timed out waiting for ${what}`);
}

// A request through the site over verified TLS. Answers { status, json, body }; a refusal that
// nginx sends before the whole body went out still counts as the answer.
function siteRequest(site, p, { method = 'POST', body = '', headers = {} } = {}) {
  return new Promise((resolve, reject) => {
    const req = https.request(
      {
        host: '127.0.0.1',
        port: site.port,
        path: p,
        method,
        ca: site.cert.ca,
        agent: site.agent,
        headers: {
          'Content-Type': 'application/x-www-form-urlencoded',
          'Content-Length': Buffer.byteLength(body),
          ...headers,
        },
      },
      (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => {
          const text = Buffer.concat(chunks).toString('utf8');
          let json;
          try {
            json = JSON.parse(text);
          } catch {
            json = undefined;
          }
          resolve({ status: res.statusCode, json, body: text });
        });
      },
    );
    req.on('error', (e) => (req.res ? undefined : reject(e)));
    req.end(body);
  });
}

// Starts `instances` service instances (cpus[i] pins instance i to one core) and nginx in front.
// Answers the site: its port and CA, its desks and files, a client, and stop().
async function startSite({ instances = 2, cpus = [], desks = ['前台一', '前台二', '后台'], rates } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'yanming-office-'));
  const site = { dir, instances: [], desks: {} };
  site.agent = new https.Agent({ keepAlive: true, maxSockets: 64 });
  site.request = (p, o) => siteRequest(site, p, o);
  site.get = (p) => siteRequest(site, p, { method: 'GET' });
  site.stop = async () => {
    site.agent.destroy();
    if (site.nginx && site.nginx.exitCode === null) {
      site.nginx.kill('SIGQUIT');
      await Promise.race([new Promise((r) => site.nginx.once('exit', r)), sleep(5000)]);
      if (site.nginx.exitCode === null) site.nginx.kill('SIGKILL');
    }
    for (const inst of site.instances) {
      if (inst.child.exitCode === null && inst.child.signalCode === null) inst.child.kill('SIGKILL');
      await inst.exited;
    }
    fs.rmSync(dir, { recursive: true, force: true });
  };

  const lines = [];
  // A desk is a name (new keys made for it) or { name, clientId, secret } with keys given.
  for (const desk of desks) {
    const name = typeof desk === 'string' ? desk : desk.name;
    const d =
      typeof desk === 'string'
        ? await newDesk(name)
        : {
            ...desk,
            line: JSON.stringify({
              client_id: desk.clientId,
              secret_hash: await hashSecret(desk.secret),
              name,
              revoked: false,
            }),
          };
    site.desks[name] = { ...d, entry: JSON.parse(d.line) };
    lines.push(d.line);
  }
  site.desksFile = path.join(dir, 'desks');
  site.keyFile = path.join(dir, 'signing-key');
  fs.writeFileSync(site.desksFile, `${lines.join('\n')}\n`);
  fs.writeFileSync(site.keyFile, `${crypto.randomBytes(32).toString('hex')}\n`, { mode: 0o600 });

  try {
    for (let i = 0; i < instances; i++) {
      site.instances.push(startInstance(await freePort(), site.desksFile, site.keyFile, { cpu: cpus[i] }));
    }
    for (const inst of site.instances) {
      await waitFor(`instance on ${inst.port}`, async () => (await getLocal(inst.port, '/readyz')) === 200);
    }
    site.cert = makeCertificate(dir);
    site.port = await freePort();
    site.accessLog = path.join(dir, 'access.log');
    site.errorLog = path.join(dir, 'error.log');
    const conf = siteFor(fs.readFileSync(SITE, 'utf8'), {
      upstreams: site.instances.map((i) => i.port),
      port: site.port,
      cert: site.cert,
      accessLog: site.accessLog,
      rates,
    });
    for (const d of ['body', 'proxy', 'fastcgi', 'uwsgi', 'scgi']) fs.mkdirSync(path.join(dir, d));
    fs.writeFileSync(path.join(dir, 'nginx.conf'), nginxMain(dir, conf));
    site.nginx = spawn(findNginx(), ['-p', dir, '-c', path.join(dir, 'nginx.conf'), '-e', site.errorLog], {
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let nginxErr = '';
    site.nginx.stderr.on('data', (d) => {
      nginxErr += d;
    });
    await waitFor(
      'nginx',
      async () => {
        if (site.nginx.exitCode !== null) {
          const log = fs.existsSync(site.errorLog) ? fs.readFileSync(site.errorLog, 'utf8') : '';
          throw new Error(`nginx ended: ${nginxErr}${log}`);
        }
        return (await site.get('/healthz').catch(() => ({ status: 0 }))).status === 200;
      },
      20000,
    );
  } catch (e) {
    await site.stop();
    throw e;
  }
  return site;
}

module.exports = { startSite, freePort, sleep, waitFor, siteFor };
