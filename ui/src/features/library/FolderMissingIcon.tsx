import SvgIcon, { type SvgIconProps } from '@mui/material/SvgIcon';

export type FolderMissingIconProps = SvgIconProps;

// A folder outline with a question mark: the recorded folder is not there.
const folderWithQuestion =
  'M10 4H4a2 2 0 0 0-2 2v12a2 2 0 0 0 2 2h16a2 2 0 0 0 2-2V8a2 2 0 0 0-2-2h-8l-2-2Z' +
  'M4 8h16v10H4V8Zm7 7.5h2V17h-2v-1.5Zm1-6.5a2.5 2.5 0 0 0-2.5 2.5h1.6a.9.9 0 1 1 1.5.7' +
  'c-.8.6-1.6 1.1-1.6 2.3h1.6c0-.6.5-.9 1.1-1.4a2.5 2.5 0 0 0-1.7-4.1Z';

/** Marks a product whose folder a test found gone; its accessible name says so. */
export function FolderMissingIcon(props: FolderMissingIconProps) {
  return (
    <SvgIcon {...props} titleAccess="Folder missing" aria-label="Folder missing">
      <path fillRule="evenodd" d={folderWithQuestion} />
    </SvgIcon>
  );
}
