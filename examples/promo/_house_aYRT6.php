com.yrtgames.salvo
