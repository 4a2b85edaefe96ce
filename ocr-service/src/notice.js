'use strict';
// The notice page the program shows at start-up: six tagged sections, UTF-8, only characters that
// GB2312 holds (the program converts the page to GB2312).

const { VERSION } = require('./config');

function noticePage() {
  return [
    '<公告开始>雁鸣证读：本机离线识别服务已就绪，图片只在本机识别，不上传网络。<公告结束>',
    '<广告标题开始>暂无广告<广告标题结束>',
    '<广告链接开始><广告链接结束>',
    `<最新版本>${VERSION}<最新版本结束>`,
    '<最新版本地址开始><最新版本地址结束>',
    '<更新说明开始>当前已是最新版本。<更新说明结束>',
    '',
  ].join('\r\n');
}

module.exports = { noticePage };
