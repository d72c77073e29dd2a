com.yrtgames.echo
